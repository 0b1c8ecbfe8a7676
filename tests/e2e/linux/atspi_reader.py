#!/usr/bin/python3
"""What a screen reader reads of the challenge window over AT-SPI, through
pyatspi as orca does (run with /usr/bin/python3: the system's pyatspi).

    atspi_reader.py tree          the application's whole tree, as JSON
    atspi_reader.py press NAME    the "click" action of the push button NAME

The tree: for each object its role, name, description, states, relations
(the targets by role and name), attributes, interfaces, actions (name,
localised name, description, key binding), text (the text interface's whole
text, character count and caret) and image description, the application's toolkit, then its children.
Prints nothing and ends with 1 while no application named Brimquell is
registered."""
import json
import sys

import pyatspi

APP = "Brimquell"


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == APP:
            return app
    return None


def label(obj):
    return f"{obj.getRoleName()}:{obj.name}"


def node(obj):
    out = {
        "role": obj.getRoleName(),
        "name": obj.name,
        "description": obj.description,
        "states": sorted(pyatspi.stateToString(s) for s in obj.getState().getStates()),
        "relations": sorted(
            [pyatspi.relationToString(r.getRelationType()),
             [label(r.getTarget(i)) for i in range(r.getNTargets())]]
            for r in obj.getRelationSet()),
        "attributes": sorted(obj.getAttributes()),
        "interfaces": sorted(pyatspi.listInterfaces(obj)),
    }
    try:
        action = obj.queryAction()
        out["actions"] = [[action.getName(i), action.getLocalizedName(i),
                           action.getDescription(i), action.getKeyBinding(i)]
                          for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        text = obj.queryText()
        out["text"] = [text.getText(0, -1), text.characterCount, text.caretOffset]
    except NotImplementedError:
        pass
    try:
        out["image"] = obj.queryImage().imageDescription
    except NotImplementedError:
        pass
    if obj.getRoleName() == "application":
        out["toolkit"] = obj.get_toolkit_name()
    out["children"] = [node(child) for child in obj]
    return out


def find(obj, role, name):
    if obj.getRoleName() == role and obj.name == name:
        return obj
    for child in obj:
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def main(argv):
    app = application()
    if app is None:
        return 1
    if argv[1] == "tree":
        print(json.dumps(node(app), ensure_ascii=False))
        return 0
    if argv[1] == "press":
        button = find(app, "push button", argv[2])
        if button is None:
            return 1
        print(json.dumps(button.queryAction().doAction(0)))
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
