// What assistive technology (a screen reader, automation) is told about a
// form: one tree, decided here for every backend, which each maps onto its
// system's interface (MSAA objects on Windows, AT-SPI on Linux).
//
// The tree holds what the user can read and use, in reading order (rows from
// the top, each row from the left): a panel with no caption only lays out
// what it holds, and its children take its place. Only texts the user sees
// or the design names are in it: the challenge is drawn, never described, so
// that no program can read the answer out of the tree.
#pragma once
#include <string>
#include <vector>

#include "forms/forms.h"

namespace bq {

enum class TAccessibleRole {
  Layout,      // a panel with no caption: not in the tree, its children are
  Dialog,      // the form
  Label,       // a panel with a caption: static text
  Text,        // an edit: its value is the text typed in it
  PushButton,  // a speed button
  Graphic,     // an image
};

struct AccessibleNode {
  const TControl* control = nullptr;  // the form itself at the root
  TAccessibleRole role = TAccessibleRole::Layout;
  std::string name;    // UTF-8
  std::string action;  // the default action's name; empty: none
  bool focusable = false;
  const TControl* labelled_by = nullptr;  // the label whose caption is the name
  const TControl* label_for = nullptr;    // the control this label names
  std::vector<AccessibleNode> children;
};

TAccessibleRole AccessibleRoleOf(const TControl& control);

// The form's tree as it is now: names follow captions and hints.
AccessibleNode DescribeForAccessibility(const TForm& form);

// One control's node with what it holds, also for a layout panel, which the
// tree leaves out (a system asks for a window's object by its window).
AccessibleNode DescribeControl(const TForm& form, const TControl& control);

// The control whose node holds `control`'s (the form's own for the form's
// top level); null for the form.
const TControl* AccessibleParent(const TControl& control);

// The node of `control` in `tree`; null for a control that is not in it.
const AccessibleNode* FindAccessible(const AccessibleNode& tree, const TControl& control);

}  // namespace bq
