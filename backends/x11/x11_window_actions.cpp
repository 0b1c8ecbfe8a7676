// The window manager's part is asked for with EWMH client messages to the
// root where a manager runs, and done by the program where none does.
#include "backends/x11/x11_window_actions.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "backends/x11/x11_desktop.h"
#include "backends/x11/x11_state.h"
#include "text/utf8.h"

namespace bq::x11 {

namespace {

// EWMH source indication: 1 for an application asking for itself, 2 for a
// pager acting for the user (honoured without focus-stealing checks).
constexpr long kSourceApplication = 1;
constexpr long kSourcePager = 2;
constexpr long kMoveResizeMove = 8;
constexpr long kMoveResizeCancel = 11;

}  // namespace

void Activate(const State& state, WindowHandle handle, Window ours) {
  const Window window = static_cast<Window>(handle);
  if (!window || window == state.root) return;
  XWindowAttributes attr{};
  {
    ErrorTrap trap(state.display);
    if (!XGetWindowAttributes(state.display, window, &attr)) return;  // gone
  }
  const bool wm = WmSupports(state, state[kNetActiveWindow]);
  ErrorTrap trap(state.display);
  if (wm) {
    SendToRoot(state, window, state[kNetActiveWindow], kSourcePager, CurrentTime, ours, 0, 0);
  } else {
    // No manager to ask: do its job, raise the window and give it the keys.
    XRaiseWindow(state.display, window);
    if (attr.map_state == IsViewable) {
      XSetInputFocus(state.display, window, RevertToPointerRoot, CurrentTime);
    }
  }
  // Flushes too: the program may end right after this.
  trap.Failed();
}

bool WmCanMove(const State& state) { return WmSupports(state, state[kNetWmMoveResize]); }

void StartWmMove(const State& state, Window window, int x_root, int y_root, int button) {
  // The press grabbed the pointer for us, and the manager's move needs it free.
  XUngrabPointer(state.display, CurrentTime);
  SendToRoot(state, window, state[kNetWmMoveResize], x_root, y_root, kMoveResizeMove, button,
             kSourceApplication);
  // A press and its release can come together (a quick tap, a tool's click):
  // by the time the press is handled the button may be up already.
  Window root = None, child = None;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  const unsigned int held = button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
  if (XQueryPointer(state.display, state.root, &root, &child, &rx, &ry, &wx, &wy, &mask) &&
      !(mask & held)) {
    SendToRoot(state, window, state[kNetWmMoveResize], x_root, y_root, kMoveResizeCancel, button,
               kSourceApplication);
  }
  XFlush(state.display);
}

bool FocusWindow(const State& state, Window window) {
  if (!window) return false;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(state.display, &focus, &revert);
  if (focus == window) return true;
  XWindowAttributes attr{};
  {
    ErrorTrap trap(state.display);
    if (!XGetWindowAttributes(state.display, window, &attr)) return false;
  }
  if (attr.map_state != IsViewable) return false;
  if (WmSupports(state, state[kNetActiveWindow])) {
    SendToRoot(state, window, state[kNetActiveWindow], kSourceApplication, CurrentTime, None, 0,
               0);
    XFlush(state.display);
    return true;
  }
  // Without a manager the focus stays on the root, and keys would reach us
  // only while the pointer is over the window.
  ErrorTrap trap(state.display);
  XSetInputFocus(state.display, window, RevertToPointerRoot, CurrentTime);
  return !trap.Failed();
}

bool KeepPlace(const State& state, Window window, int x, int y) {
  // Not on screen yet: the manager has not placed it.
  const auto outer = OuterRect(state, static_cast<WindowHandle>(window));
  if (!outer) return false;
  if (outer->Left == x && outer->Top == y) return true;
  // Asked again, once managed (a configure request), the manager puts the
  // window where it is told; the client keeps its place inside its frame.
  Window child = None;
  int at_x = 0, at_y = 0;
  ErrorTrap trap(state.display);
  if (!XTranslateCoordinates(state.display, window, state.root, 0, 0, &at_x, &at_y, &child)) {
    return true;
  }
  XMoveWindow(state.display, window, x + (at_x - outer->Left), y + (at_y - outer->Top));
  trap.Failed();
  return true;
}

void SetWindowName(const State& state, Window window, const std::string& name) {
  // UTF-8 for the managers of today, and Latin-1 or compound text, as Xlib
  // converts it, for the old ones.
  XChangeProperty(state.display, window, state[kNetWmName], state[kUtf8String], 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  XChangeProperty(state.display, window, state[kNetWmIconName], state[kUtf8String], 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  // A Latin-1 name of printable characters is its own STRING, as Xlib
  // would make it; Xlib's conversion would first load its locale tables,
  // half a millisecond before the map.
  const std::optional<std::string> latin1 = utf8::ToLatin1(name);
  if (latin1 && std::all_of(latin1->begin(), latin1->end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x7F) || b >= 0xA0;
      })) {
    for (Atom property : {XA_WM_NAME, XA_WM_ICON_NAME}) {
      XChangeProperty(state.display, window, property, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(latin1->data()),
                      static_cast<int>(latin1->size()));
    }
    return;
  }
  char* list[] = {const_cast<char*>(name.c_str())};
  XTextProperty text{};
  if (Xutf8TextListToTextProperty(state.display, list, 1, XStdICCTextStyle, &text) >= Success) {
    XSetWMName(state.display, window, &text);
    XSetWMIconName(state.display, window, &text);
    XFree(text.value);
  }
}

void SetTopLevelProperties(const State& state, Window window, const TRect& bounds,
                           const WindowLook& look) {
  Display* d = state.display;
  SetWindowName(state, window, look.name);
  if (!look.class_name.empty()) {
    // The instance as the class with a small first letter, as toolkits name it.
    std::string instance = look.class_name;
    instance[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(instance[0])));
    XClassHint hint{};
    hint.res_name = instance.data();
    hint.res_class = const_cast<char*>(look.class_name.c_str());
    XSetClassHint(d, window, &hint);
  }
  Atom protocols[] = {state[kWmDeleteWindow]};
  XSetWMProtocols(d, window, protocols, 1);

  // The place was chosen (beside the caller): the manager is to keep it, and
  // the size never changes.
  XSizeHints* size = XAllocSizeHints();
  if (size) {
    size->flags = USPosition | PPosition | PMinSize | PMaxSize;
    size->x = bounds.Left, size->y = bounds.Top;
    if (look.client_placed) {
      // Static gravity: the client stays where it was created and the manager
      // puts the frame round it, not at that corner.
      size->flags |= PWinGravity;
      size->win_gravity = StaticGravity;
    }
    size->min_width = size->max_width = bounds.Width();
    size->min_height = size->max_height = bounds.Height();
    XSetWMNormalHints(d, window, size);
    XFree(size);
  }
  XWMHints* hints = XAllocWMHints();
  if (hints) {
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XSetWMHints(d, window, hints);
    XFree(hints);
  }
  if (look.borderless) {
    // Motif's hints, which every manager reads: no decorations.
    const long motif[5] = {2 /* decorations */, 0, 0, 0, 0};
    XChangeProperty(d, window, state[kMotifWmHints], state[kMotifWmHints], 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
  }
  const long type = static_cast<long>(look.dialog ? state[kNetWmWindowTypeDialog]
                                                  : state[kNetWmWindowTypeNormal]);
  XChangeProperty(d, window, state[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  if (look.dialog) {
    const long modal = static_cast<long>(state[kNetWmStateModal]);
    XChangeProperty(d, window, state[kNetWmState], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&modal), 1);
  }
  if (look.owner) XSetTransientForHint(d, window, look.owner);

  // _NET_WM_PID and WM_CLIENT_MACHINE, so desktop tools can tell whose window it is.
  const long pid = static_cast<long>(::getpid());
  XChangeProperty(d, window, state[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) {
    char* list[] = {host};
    XTextProperty text{};
    if (XStringListToTextProperty(list, 1, &text)) {
      XSetWMClientMachine(d, window, &text);
      XFree(text.value);
    }
  }
}

void SetIcons(const State& state, Window window, const Picture* pictures, int count) {
  // Every size into _NET_WM_ICON, as width, height and ARGB rows (32-bit
  // items, which Xlib takes as longs): the manager and the panels pick the
  // one their density needs.
  std::vector<long> data;
  for (int i = 0; i < count; ++i) {
    const Picture& p = pictures[i];
    data.push_back(p.width);
    data.push_back(p.height);
    for (int k = 0; k < p.width * p.height; ++k) {
      const unsigned long alpha = p.mask && p.mask[k] ? 0 : 0xff000000ul;
      data.push_back(static_cast<long>(alpha | (p.pixels[k] & 0xffffff)));
    }
  }
  if (data.empty()) return;
  XChangeProperty(state.display, window, state[kNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}

}  // namespace bq::x11
