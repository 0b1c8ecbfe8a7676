// What the program does to windows: asks the window manager (EWMH client
// messages to the root) where there is one and does its job where there is
// none. The window acted on may be gone by the time the request arrives, so
// errors are trapped and the request simply comes to nothing.
#include "backends/fltk/x11_window.h"

#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <vector>

#include "backends/fltk/x11_desktop.h"
#include "backends/fltk/x11_internal.h"

namespace bq::fltk::x11 {

namespace {

void SendToRoot(Window about, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = about;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(g_display, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// EWMH source indication: 1 for an application asking for itself, 2 for a
// pager acting for the user (honoured without focus-stealing checks).
constexpr long kSourceApplication = 1;
constexpr long kSourcePager = 2;
constexpr long kMoveResizeMove = 8;
constexpr long kMoveResizeCancel = 11;

}  // namespace

void Activate(WindowHandle handle, const Fl_Window* ours) {
  const Window window = static_cast<Window>(handle);
  if (!window || window == Root()) return;
  XWindowAttributes attr{};
  {
    ErrorTrap trap;
    if (!XGetWindowAttributes(g_display, window, &attr)) return;  // gone
  }
  const bool wm = WmSupports(A(kActiveWindow));
  ErrorTrap trap;
  if (wm) {
    SendToRoot(window, A(kActiveWindow), kSourcePager, CurrentTime, ours ? fl_xid(ours) : None, 0,
               0);
  } else {
    // No manager to ask: do its job, raise the window and give it the keys.
    XRaiseWindow(g_display, window);
    if (attr.map_state == IsViewable) {
      XSetInputFocus(g_display, window, RevertToPointerRoot, CurrentTime);
    }
  }
  // Flushes too: the program may end right after this.
  trap.Failed();
}

bool WmCanMove() { return WmSupports(A(kMoveResize)); }

void UngrabPointer() {
  XUngrabPointer(g_display, CurrentTime);
  XFlush(g_display);
}

void StartWmMove(const Fl_Window& window, int x_root, int y_root, int button) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  SendToRoot(xid, A(kMoveResize), x_root, y_root, kMoveResizeMove, button, kSourceApplication);
  // A press and its release can come together (a quick tap, a tool's click):
  // by the time the press is handled the button may be up already.
  Window root = None, child = None;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  const unsigned int held = button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
  if (XQueryPointer(g_display, Root(), &root, &child, &rx, &ry, &wx, &wy, &mask) &&
      !(mask & held)) {
    SendToRoot(xid, A(kMoveResize), x_root, y_root, kMoveResizeCancel, button, kSourceApplication);
  }
  XFlush(g_display);
}

bool FocusWindow(const Fl_Window& window) {
  const Window xid = fl_xid(&window);
  if (!xid) return false;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(g_display, &focus, &revert);
  if (focus == xid) return true;
  XWindowAttributes attr{};
  {
    ErrorTrap trap;
    if (!XGetWindowAttributes(g_display, xid, &attr)) return false;
  }
  if (attr.map_state != IsViewable) return false;
  if (WmSupports(A(kActiveWindow))) {
    SendToRoot(xid, A(kActiveWindow), kSourceApplication, CurrentTime, None, 0, 0);
    XFlush(g_display);
    return true;
  }
  // Without a manager the focus stays on the root, and keys would reach us only
  // while the pointer is over the window.
  ErrorTrap trap;
  XSetInputFocus(g_display, xid, RevertToPointerRoot, CurrentTime);
  return !trap.Failed();
}

void MoveTo(const Fl_Window& window, int x, int y) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  XWindowAttributes attr{};
  Window child = None;
  int at_x = 0, at_y = 0;
  {
    ErrorTrap trap;
    if (!XGetWindowAttributes(g_display, xid, &attr) ||
        !XTranslateCoordinates(g_display, xid, attr.root, 0, 0, &at_x, &at_y, &child)) {
      return;
    }
  }
  // Only a window of its own (not yet framed by a manager) is where it was created.
  if (attr.x != at_x || attr.y != at_y || (attr.x == x && attr.y == y)) return;
  XMoveWindow(g_display, xid, x, y);
}

bool KeepPlace(const Fl_Window& window, int x, int y) {
  const Window xid = fl_xid(&window);
  if (!xid) return true;
  // Not on screen yet: the manager has not placed it.
  const auto outer = OuterRect(static_cast<WindowHandle>(xid));
  if (!outer) return false;
  if (outer->Left == x && outer->Top == y) return true;
  // Asked again, once managed (a configure request), the manager puts the
  // window where it is told; the client keeps its place inside its frame.
  Window child = None;
  int at_x = 0, at_y = 0;
  ErrorTrap trap;
  if (!XTranslateCoordinates(g_display, xid, Root(), 0, 0, &at_x, &at_y, &child)) return true;
  XMoveWindow(g_display, xid, x + (at_x - outer->Left), y + (at_y - outer->Top));
  trap.Failed();
  return true;
}

void ShowInTaskbar(const Fl_Window& window) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  const Atom state = XInternAtom(g_display, "_NET_WM_STATE", False);
  const Atom skipped[] = {XInternAtom(g_display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                          XInternAtom(g_display, "_NET_WM_STATE_SKIP_PAGER", False)};
  ErrorTrap trap;
  // Not yet managed: the manager reads the property when it takes the window.
  if (auto states = Property32(xid, state, XA_ATOM, 64)) {
    std::vector<long> kept;
    for (long s : *states) {
      if (s != static_cast<long>(skipped[0]) && s != static_cast<long>(skipped[1])) {
        kept.push_back(s);
      }
    }
    XChangeProperty(g_display, xid, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kept.data()),
                    static_cast<int>(kept.size()));
  }
  // Already managed: only a request to the manager changes it.
  constexpr long kRemove = 0;
  SendToRoot(xid, state, kRemove, static_cast<long>(skipped[0]), static_cast<long>(skipped[1]),
             kSourceApplication, 0);
  trap.Failed();
}

void SetOwnerProperties(const Fl_Window& window) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  const long pid = static_cast<long>(::getpid());
  XChangeProperty(g_display, xid, A(kWmPid), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) {
    char* list[] = {host};
    XTextProperty text{};
    if (XStringListToTextProperty(list, 1, &text)) {
      XSetWMClientMachine(g_display, xid, &text);
      XFree(text.value);
    }
  }
}

}  // namespace bq::fltk::x11
