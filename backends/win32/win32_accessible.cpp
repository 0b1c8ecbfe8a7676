// Our IAccessible objects. Each is a window of ours (and for the form, its
// window object and its client object) looked up again at every call, so a
// name follows its caption and an object that outlives the form says so
// rather than reading what is gone. What each object says comes from the
// core's tree; the roles are MSAA's for the core's:
//   the form      a window object (role window) holding a client object (role dialog)
//   a label       static text, read-only
//   an edit       text; its value is what is typed in it, its name its label's
//   a button      push button, with the core's press as its default action
//   an image      graphic, read-only, named for what it is
//   a layout panel  pane, asked for only by its window: the tree leaves it out
// The libraries come with the first answer, by LoadLibrary: the program
// imports none of them, so a start that no reader looks at loads nothing.
#include "backends/win32/win32_accessible.h"

#include <oleacc.h>

#include <set>
#include <string>
#include <vector>

#include "backends/win32/win32_text.h"
#include "forms/accessible.h"

namespace bq::win32 {

namespace {

std::set<const AccessibleHost*>& LiveHosts() {
  static std::set<const AccessibleHost*> hosts;
  return hosts;
}

// The system's accessibility and COM entry points, loaded on first use.
struct Libraries {
  using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
  using SysAllocStringLenFn = BSTR(WINAPI*)(const OLECHAR*, UINT);
  LresultFromObjectFn lresult_from_object = nullptr;
  SysAllocStringLenFn sys_alloc_string_len = nullptr;
  bool ready = false;
};

template <class Fn>
Fn Entry(const wchar_t* dll, const char* name) {
  const HMODULE module = ::LoadLibraryW(dll);
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
                : nullptr;
}

const Libraries& Loaded() {
  static Libraries libs = [] {
    Libraries l;
    const auto co_initialize = Entry<Libraries::CoInitializeExFn>(L"ole32.dll", "CoInitializeEx");
    l.lresult_from_object =
        Entry<Libraries::LresultFromObjectFn>(L"oleacc.dll", "LresultFromObject");
    l.sys_alloc_string_len =
        Entry<Libraries::SysAllocStringLenFn>(L"oleaut32.dll", "SysAllocStringLen");
    // A reader's calls come through COM to this thread, which is a
    // single-threaded apartment served by the message loop.
    const HRESULT com = co_initialize ? co_initialize(nullptr, COINIT_APARTMENTTHREADED) : E_FAIL;
    l.ready = l.lresult_from_object && l.sys_alloc_string_len &&
              (SUCCEEDED(com) || com == RPC_E_CHANGED_MODE);
    return l;
  }();
  return libs;
}

LONG MsaaRole(TAccessibleRole role) {
  switch (role) {
    case TAccessibleRole::Dialog:
      return ROLE_SYSTEM_DIALOG;
    case TAccessibleRole::Label:
      return ROLE_SYSTEM_STATICTEXT;
    case TAccessibleRole::Text:
      return ROLE_SYSTEM_TEXT;
    case TAccessibleRole::PushButton:
      return ROLE_SYSTEM_PUSHBUTTON;
    case TAccessibleRole::Graphic:
      return ROLE_SYSTEM_GRAPHIC;
    case TAccessibleRole::Layout:
      break;
  }
  return ROLE_SYSTEM_PANE;
}

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// Of a control's window, or of the form's window object.
class Object final : public IAccessible {
 public:
  Object(const AccessibleHost& host, const TControl& control, bool frame)
      : host_(host), control_(control), frame_(frame) {}

  // --- IUnknown, IDispatch
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // --- the tree
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return Guarded([&]() -> HRESULT {
      if (!parent) return E_POINTER;
      *parent = nullptr;
      if (!Live()) return RPC_E_DISCONNECTED;
      if (frame_) return S_FALSE;  // the desktop's, which is not ours to give
      const TControl* up = AccessibleParent(control_);
      // The form's client object sits in its window object.
      *parent = up ? Make(*up, false) : Make(control_, true);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return Guarded([&]() -> HRESULT {
      if (!count) return E_POINTER;
      if (!Live()) return RPC_E_DISCONNECTED;
      *count = frame_ ? 1 : static_cast<LONG>(Node().children.size());
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return Guarded([&]() -> HRESULT {
      if (!out) return E_POINTER;
      *out = nullptr;
      if (!Live()) return RPC_E_DISCONNECTED;
      if (child.vt != VT_I4 || child.lVal < 1) return E_INVALIDARG;
      if (frame_) {
        if (child.lVal != 1) return E_INVALIDARG;
        *out = Make(control_, false);
        return S_OK;
      }
      const AccessibleNode node = Node();
      if (static_cast<std::size_t>(child.lVal) > node.children.size()) return E_INVALIDARG;
      *out = Make(*node.children[static_cast<std::size_t>(child.lVal - 1)].control, false);
      return S_OK;
    });
  }

  // --- what it is
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    return Guarded([&]() -> HRESULT { return Text(child, name, [&] { return Node().name; }); });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return Guarded([&]() -> HRESULT {
      return Text(
          child, value,
          [&]() -> std::string {
            if (frame_ || AccessibleRoleOf(control_) != TAccessibleRole::Text) return {};
            // What is typed in the field; no other object has a value.
            const HWND hwnd = Window();
            std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(
                ::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
            return Utf8FromWide(text);
          },
          AccessibleRoleOf(control_) == TAccessibleRole::Text && !frame_);
    });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    return Guarded([&]() -> HRESULT { return Nothing(child, out); });
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
    return Guarded([&]() -> HRESULT { return Nothing(child, out); });
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return Guarded([&]() -> HRESULT {
      if (!file || !topic) return E_POINTER;
      *file = nullptr;
      *topic = 0;
      if (!Live()) return RPC_E_DISCONNECTED;
      return IsSelf(child) ? S_FALSE : E_INVALIDARG;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
    return Guarded([&]() -> HRESULT { return Nothing(child, out); });
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return Guarded([&]() -> HRESULT {
      if (!role) return E_POINTER;
      role->vt = VT_EMPTY;
      if (!Live()) return RPC_E_DISCONNECTED;
      if (!IsSelf(child)) return E_INVALIDARG;
      role->vt = VT_I4;
      role->lVal = frame_ ? ROLE_SYSTEM_WINDOW : MsaaRole(AccessibleRoleOf(control_));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return Guarded([&]() -> HRESULT {
      if (!state) return E_POINTER;
      state->vt = VT_EMPTY;
      if (!Live()) return RPC_E_DISCONNECTED;
      if (!IsSelf(child)) return E_INVALIDARG;
      const HWND hwnd = Window();
      LONG bits = 0;
      if (!::IsWindowVisible(hwnd)) bits |= STATE_SYSTEM_INVISIBLE;
      const TControl* focused = Focused();
      if (frame_ || &control_ == &host_.AccessibleForm()) {
        // A window the user can switch to.
        bits |= STATE_SYSTEM_FOCUSABLE;
        if (focused == &control_) bits |= STATE_SYSTEM_FOCUSED;
      } else {
        const AccessibleNode node = Node();
        if (node.focusable) bits |= STATE_SYSTEM_FOCUSABLE;
        if (focused == &control_) bits |= STATE_SYSTEM_FOCUSED;
        if (node.role == TAccessibleRole::Label || node.role == TAccessibleRole::Graphic) {
          bits |= STATE_SYSTEM_READONLY;
        }
        auto* button = dynamic_cast<const TSpeedButton*>(&control_);
        if (button && button->Held()) bits |= STATE_SYSTEM_PRESSED;
      }
      state->vt = VT_I4;
      state->lVal = bits;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return Guarded([&]() -> HRESULT {
      return Text(child, action, [&] { return frame_ ? std::string() : Node().action; });
    });
  }

  // --- where the focus is, where a point is
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return Guarded([&]() -> HRESULT {
      if (!focus) return E_POINTER;
      focus->vt = VT_EMPTY;
      if (!Live()) return RPC_E_DISCONNECTED;
      const TControl* focused = Focused();
      if (!focused) return S_FALSE;
      if (frame_) return Dispatch(focus, Make(control_, false));
      if (focused == &control_) {
        focus->vt = VT_I4;
        focus->lVal = CHILDID_SELF;
        return S_OK;
      }
      for (const AccessibleNode& child : Node().children) {
        if (FindAccessible(child, *focused)) return Dispatch(focus, Make(*child.control, false));
      }
      return S_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return Guarded([&]() -> HRESULT {
      if (!selection) return E_POINTER;
      selection->vt = VT_EMPTY;
      return Live() ? S_FALSE : RPC_E_DISCONNECTED;
    });
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return Guarded([&]() -> HRESULT {
      if (!left || !top || !width || !height) return E_POINTER;
      if (!Live()) return RPC_E_DISCONNECTED;
      if (!IsSelf(child)) return E_INVALIDARG;
      RECT r;
      if (frame_) {
        ::GetWindowRect(Window(), &r);
      } else {
        ::GetClientRect(Window(), &r);
        ::MapWindowPoints(Window(), nullptr, reinterpret_cast<POINT*>(&r), 2);
      }
      *left = r.left;
      *top = r.top;
      *width = r.right - r.left;
      *height = r.bottom - r.top;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
    return Guarded([&]() -> HRESULT {
      if (!hit) return E_POINTER;
      hit->vt = VT_EMPTY;
      if (!Live()) return RPC_E_DISCONNECTED;
      const POINT p{x, y};
      RECT r;
      ::GetWindowRect(Window(), &r);
      if (!::PtInRect(&r, p)) return S_FALSE;
      if (frame_) return Dispatch(hit, Make(control_, false));
      for (const AccessibleNode& child : Node().children) {
        ::GetWindowRect(host_.AccessibleWindow(*child.control), &r);
        if (::PtInRect(&r, p)) return Dispatch(hit, Make(*child.control, false));
      }
      hit->vt = VT_I4;
      hit->lVal = CHILDID_SELF;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return Guarded([&]() -> HRESULT {
      if (!end) return E_POINTER;
      end->vt = VT_EMPTY;
      if (!Live()) return RPC_E_DISCONNECTED;
      if (!IsSelf(start)) return E_INVALIDARG;
      if (frame_) {
        if (direction != NAVDIR_FIRSTCHILD && direction != NAVDIR_LASTCHILD) return S_FALSE;
        return Dispatch(end, Make(control_, false));
      }
      std::vector<const TControl*> row;  // the children, or the siblings
      if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) {
        for (const AccessibleNode& c : Node().children) row.push_back(c.control);
        if (row.empty()) return S_FALSE;
        return Dispatch(end,
                        Make(direction == NAVDIR_FIRSTCHILD ? *row.front() : *row.back(), false));
      }
      const TControl* parent = AccessibleParent(control_);
      if (!parent) return S_FALSE;
      for (const AccessibleNode& c : DescribeControl(host_.AccessibleForm(), *parent).children) {
        row.push_back(c.control);
      }
      std::size_t i = 0;
      while (i < row.size() && row[i] != &control_) ++i;
      if (i == row.size()) return S_FALSE;
      if ((direction == NAVDIR_NEXT || direction == NAVDIR_DOWN || direction == NAVDIR_RIGHT) &&
          i + 1 < row.size()) {
        return Dispatch(end, Make(*row[i + 1], false));
      }
      if ((direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP || direction == NAVDIR_LEFT) &&
          i > 0) {
        return Dispatch(end, Make(*row[i - 1], false));
      }
      return S_FALSE;
    });
  }

  // --- what a reader may do
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return Guarded([&]() -> HRESULT {
      if (!Live()) return RPC_E_DISCONNECTED;
      if (!IsSelf(child)) return E_INVALIDARG;
      if (frame_ || Node().action.empty()) return DISP_E_MEMBERNOTFOUND;
      return ::PostMessageW(Window(), kAccessiblePress, 0, 0) ? S_OK : E_FAIL;
    });
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return Guarded([&]() -> HRESULT {
      if (!Live()) return RPC_E_DISCONNECTED;
      if (!IsSelf(child)) return E_INVALIDARG;
      auto* win = dynamic_cast<const TWinControl*>(&control_);
      if (frame_ || flags != SELFLAG_TAKEFOCUS || !win || !Node().focusable) {
        return DISP_E_MEMBERNOTFOUND;
      }
      // Through the form, which remembers it as its active control.
      const_cast<TWinControl*>(win)->SetFocus();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }

 private:
  ~Object() = default;

  bool Live() const { return LiveHosts().count(&host_) && ::IsWindow(Window()); }
  // The control the keys go to (the form's active one, or the form itself),
  // while the form has them; null while another window has them.
  const TControl* Focused() const {
    const TForm& form = host_.AccessibleForm();
    const HWND window = host_.AccessibleWindow(form);
    const HWND focus = ::GetFocus();
    if (!focus || (focus != window && !::IsChild(window, focus))) return nullptr;
    if (const TWinControl* active = form.ActiveControl()) return active;
    return &form;
  }
  HWND Window() const { return host_.AccessibleWindow(control_); }
  AccessibleNode Node() const { return DescribeControl(host_.AccessibleForm(), control_); }
  IDispatch* Make(const TControl& control, bool frame) const {
    return new Object(host_, control, frame);
  }
  // No exception may unwind into COM's frames: a reader's call that runs
  // out of memory gets the error instead.
  template <class F>
  static HRESULT Guarded(F f) {
    try {
      return f();
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  static HRESULT Dispatch(VARIANT* out, IDispatch* object) {
    out->vt = VT_DISPATCH;
    out->pdispVal = object;
    return S_OK;
  }

  // A text property: S_FALSE and no text where the object has none.
  template <class Get>
  HRESULT Text(const VARIANT& child, BSTR* out, Get get, bool always = false) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Live()) return RPC_E_DISCONNECTED;
    if (!IsSelf(child)) return E_INVALIDARG;
    const std::wstring text = WideFromUtf8(get());
    if (text.empty() && !always) return S_FALSE;
    *out = Loaded().sys_alloc_string_len(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Nothing(const VARIANT& child, BSTR* out) {
    return Text(child, out, [] { return std::string(); });
  }

  const AccessibleHost& host_;
  const TControl& control_;
  const bool frame_;  // the form's window object, which holds its client object
  ULONG refs_ = 1;
};

}  // namespace

AccessibleHost::AccessibleHost() { LiveHosts().insert(this); }

AccessibleHost::~AccessibleHost() { LiveHosts().erase(this); }

LRESULT AnswerGetObject(AccessibleHost& host, const TControl& control, WPARAM wparam,
                        LPARAM lparam) {
  const auto id = static_cast<LONG>(static_cast<DWORD>(lparam));
  const bool is_form = &control == &host.AccessibleForm();
  if (id != OBJID_CLIENT && !(id == OBJID_WINDOW && is_form)) return 0;
  const Libraries& libs = Loaded();
  if (!libs.ready) return 0;
  auto* object = new Object(host, control, id == OBJID_WINDOW);
  const LRESULT answer = libs.lresult_from_object(__uuidof(IAccessible), wparam, object);
  object->Release();  // the answer holds its own reference
  return SUCCEEDED(static_cast<HRESULT>(answer)) ? answer : 0;
}

}  // namespace bq::win32
