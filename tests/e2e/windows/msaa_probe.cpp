// What a screen reader on Windows is told about the program's window: the
// tree of accessible objects from AccessibleObjectFromWindow, walked as a
// reader walks it (children through AccessibleChildren, each object's role,
// name, value, description, help, state, default action, the parent's role,
// what is found at its middle), the object with the focus, and a button's
// default action done. Every report is a
// "key value..." line on stdout, texts as UTF-8 hex.
//
//   bq-msaa-probe.exe tree [--client]   every object, one "node" line each, then "focus"
//   bq-msaa-probe.exe press HEXNAME     the default action of the object so named
//   bq-msaa-probe.exe modules           the libraries the program has loaded, without
//                                       asking it anything

#include <windows.h>
// After windows.h, which they need.
#include <oleacc.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "caller.h"

using namespace bq_caller;

namespace {

// An object as a reader holds it: an IAccessible and a child id in it
// (CHILDID_SELF for the object itself, else one of its simple elements).
struct Element {
  IAccessible* acc = nullptr;
  LONG id = CHILDID_SELF;
};

VARIANT Id(LONG id) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// A BSTR property as hex; "!" and the HRESULT when the object gave none.
template <class Get>
std::string Text(Get get) {
  BSTR text = nullptr;
  const HRESULT hr = get(&text);
  if (hr != S_OK) {
    if (text) ::SysFreeString(text);
    char buf[16];
    std::snprintf(buf, sizeof buf, "!%08lx", static_cast<unsigned long>(hr));
    return hr == S_FALSE ? "-" : buf;
  }
  std::string out = Hex(text ? std::wstring(text, ::SysStringLen(text)) : std::wstring());
  ::SysFreeString(text);
  return out;
}

long Int(IAccessible* acc, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*),
         LONG id) {
  VARIANT out;
  ::VariantInit(&out);
  const HRESULT hr = (acc->*get)(Id(id), &out);
  const long value = hr == S_OK && out.vt == VT_I4 ? out.lVal : -1;
  ::VariantClear(&out);
  return value;
}

std::vector<Element> Children(const Element& e) {
  std::vector<Element> children;
  if (e.id != CHILDID_SELF) return children;  // a simple element has none
  LONG count = 0;
  if (e.acc->get_accChildCount(&count) != S_OK || count <= 0 || count > 64) return children;
  std::vector<VARIANT> got(static_cast<std::size_t>(count));
  LONG obtained = 0;
  if (FAILED(::AccessibleChildren(e.acc, 0, count, got.data(), &obtained))) return children;
  for (LONG i = 0; i < obtained; ++i) {
    VARIANT& v = got[static_cast<std::size_t>(i)];
    if (v.vt == VT_DISPATCH && v.pdispVal) {
      IAccessible* child = nullptr;
      if (SUCCEEDED(
              v.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&child)))) {
        children.push_back({child, CHILDID_SELF});
      }
    } else if (v.vt == VT_I4) {
      e.acc->AddRef();
      children.push_back({e.acc, v.lVal});
    }
    ::VariantClear(&v);
  }
  return children;
}

// The role of `e`'s parent, as it says; -1 for none.
long ParentRole(const Element& e) {
  if (e.id != CHILDID_SELF) return Int(e.acc, &IAccessible::get_accRole, CHILDID_SELF);
  IDispatch* parent = nullptr;
  if (e.acc->get_accParent(&parent) != S_OK || !parent) return -1;
  IAccessible* acc = nullptr;
  long role = -1;
  if (SUCCEEDED(parent->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&acc)))) {
    role = Int(acc, &IAccessible::get_accRole, CHILDID_SELF);
    acc->Release();
  }
  parent->Release();
  return role;
}

// What a reader pointing at the middle of `e` finds there (through the
// system's AccessibleObjectFromPoint, down the objects' hit tests): its role
// and name as ROLE:NAME, "-1:-" for nothing.
std::string AtItsMiddle(const Element& e) {
  LONG x = 0, y = 0, w = 0, h = 0;
  if (e.acc->accLocation(&x, &y, &w, &h, Id(e.id)) != S_OK) return "-1:-";
  IAccessible* acc = nullptr;
  VARIANT id;
  ::VariantInit(&id);
  if (FAILED(::AccessibleObjectFromPoint(POINT{x + w / 2, y + h / 2}, &acc, &id)) || !acc) {
    return "-1:-";
  }
  const LONG child = id.vt == VT_I4 ? id.lVal : CHILDID_SELF;
  char role[16];
  std::snprintf(role, sizeof role, "%ld:", Int(acc, &IAccessible::get_accRole, child));
  const std::string out = role + Text([&](BSTR* t) { return acc->get_accName(Id(child), t); });
  acc->Release();
  return out;
}

void Report(const Element& e, int depth) {
  IAccessible* acc = e.acc;
  const LONG id = e.id;
  Say("node %d role %ld state %08lx name %s value %s description %s help %s action %s "
      "parent %ld hit %s",
      depth, Int(acc, &IAccessible::get_accRole, id),
      static_cast<unsigned long>(Int(acc, &IAccessible::get_accState, id)),
      Text([&](BSTR* t) { return acc->get_accName(Id(id), t); }).c_str(),
      Text([&](BSTR* t) { return acc->get_accValue(Id(id), t); }).c_str(),
      Text([&](BSTR* t) { return acc->get_accDescription(Id(id), t); }).c_str(),
      Text([&](BSTR* t) { return acc->get_accHelp(Id(id), t); }).c_str(),
      Text([&](BSTR* t) { return acc->get_accDefaultAction(Id(id), t); }).c_str(), ParentRole(e),
      AtItsMiddle(e).c_str());
}

// Visits every element under `e` (itself first); `visit` answers whether to go on.
template <class Visit>
bool Walk(const Element& e, int depth, Visit& visit) {
  if (!visit(e, depth)) return false;
  if (depth >= 8) return true;  // a cycle, or a tree no window of this size has
  bool go_on = true;
  for (Element& child : Children(e)) {
    if (go_on) go_on = Walk(child, depth + 1, visit);
    child.acc->Release();
  }
  return go_on;
}

// The form's window object, as a reader starts from it; its client object
// with "--client" (the one Wine's own objects answer for).
LONG root_object = OBJID_WINDOW;

IAccessible* Root() {
  HWND form = WaitFor(FindForm, 5000);
  if (!form) return nullptr;
  IAccessible* acc = nullptr;
  if (FAILED(::AccessibleObjectFromWindow(form, root_object, IID_IAccessible,
                                          reinterpret_cast<void**>(&acc)))) {
    return nullptr;
  }
  return acc;
}

// The focus as a reader follows it: from the window down through each
// object's get_accFocus, to the object that has it.
void ReportFocus(IAccessible* root) {
  Element at{root, CHILDID_SELF};
  root->AddRef();
  for (int depth = 0; depth < 8; ++depth) {
    VARIANT v;
    ::VariantInit(&v);
    if (at.acc->get_accFocus(&v) != S_OK) break;
    if (v.vt == VT_DISPATCH && v.pdispVal) {
      IAccessible* next = nullptr;
      const HRESULT hr =
          v.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&next));
      ::VariantClear(&v);
      if (FAILED(hr)) break;
      at.acc->Release();
      at = {next, CHILDID_SELF};
      continue;
    }
    if (v.vt == VT_I4 && v.lVal != CHILDID_SELF) at.id = v.lVal;
    ::VariantClear(&v);
    break;
  }
  Say("focus role %ld name %s", Int(at.acc, &IAccessible::get_accRole, at.id),
      Text([&](BSTR* t) { return at.acc->get_accName(Id(at.id), t); }).c_str());
  at.acc->Release();
}

int Tree() {
  IAccessible* root = Root();
  if (!root) {
    Say("root none");
    return 1;
  }
  auto visit = [](const Element& e, int depth) {
    Report(e, depth);
    return true;
  };
  Walk(Element{root, CHILDID_SELF}, 0, visit);
  ReportFocus(root);
  root->Release();
  return 0;
}

int Press(const std::string& name_hex) {
  IAccessible* root = Root();
  if (!root) {
    Say("root none");
    return 1;
  }
  HRESULT done = E_FAIL;
  bool found = false;
  auto visit = [&](const Element& e, int) {
    const std::string name = Text([&](BSTR* t) { return e.acc->get_accName(Id(e.id), t); });
    if (name != name_hex) return true;
    found = true;
    done = e.acc->accDoDefaultAction(Id(e.id));
    return false;
  };
  Walk(Element{root, CHILDID_SELF}, 0, visit);
  root->Release();
  if (!found) {
    Say("pressed none");
    return 1;
  }
  Say("pressed %08lx", static_cast<unsigned long>(done));
  return done == S_OK ? 0 : 1;
}

int Modules() {
  HWND form = WaitFor(FindForm, 5000);
  DWORD pid = 0;
  if (!form || !::GetWindowThreadProcessId(form, &pid)) {
    Say("modules none");
    return 1;
  }
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snapshot == INVALID_HANDLE_VALUE) {
    Say("modules none");
    return 1;
  }
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  for (BOOL more = ::Module32FirstW(snapshot, &module); more;
       more = ::Module32NextW(snapshot, &module)) {
    Say("module %s", Hex(module.szModule).c_str());
  }
  ::CloseHandle(snapshot);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // The objects come from the program's process: COM carries the calls there.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
  const std::string command = argv[1];
  if (Flag(argc, argv, "--client")) root_object = OBJID_CLIENT;
  int code = 2;
  if (command == "tree") code = Tree();
  if (command == "press" && argc > 2) code = Press(argv[2]);
  if (command == "modules") code = Modules();
  ::CoUninitialize();
  return code;
}
