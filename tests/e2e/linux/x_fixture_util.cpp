// The X fixture's helpers: every report is a line on stdout, a failure a
// line on stderr and code 2; the monotonic clock; the reads of 32-bit
// properties; the active window; a window mapped and made the active one.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "x_fixture.h"

namespace bq_x_fixture {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "bq-x-fixture: %s\n", why.c_str());
  std::exit(2);
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void Sleep(double s) {
  timespec ts{static_cast<time_t>(s), static_cast<long>((s - static_cast<time_t>(s)) * 1e9)};
  nanosleep(&ts, nullptr);
}

Window Root() { return DefaultRootWindow(dpy); }
Atom AtomOf(const char* name) { return XInternAtom(dpy, name, False); }

long Cardinal(Window w, const char* prop, Atom type, int index) {
  Atom actual;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  long v = -1;
  if (XGetWindowProperty(dpy, w, AtomOf(prop), 0, 64, False, type, &actual, &format, &n, &after,
                         &data) == Success &&
      data && format == 32 && static_cast<int>(n) > index) {
    v = reinterpret_cast<long*>(data)[index];
  }
  if (data) XFree(data);
  return v;
}

namespace {

// A manager that has gone leaves its check naming a window that is no more.
bool HaveWm() {
  const long check = Cardinal(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  // (Errors are ignored: the window may be gone.)
  return check > 0 &&
         Cardinal(static_cast<Window>(check), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
}
Window ParentOf(Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return 0;
  if (children) XFree(children);
  return parent == root ? 0 : parent;
}
Window ActiveWindow() {
  const long v = Cardinal(Root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return v > 0 ? static_cast<Window>(v) : 0;
}
Window FocusWindow() {
  Window w;
  int revert;
  XGetInputFocus(dpy, &w, &revert);
  return w;
}

}  // namespace

bool IsActive(Window w) { return HaveWm() ? ActiveWindow() == w : FocusWindow() == w; }

Rect OuterRect(Window w) {
  // Without extents (i3 sets none), the frame: the ancestor that is a child of the root.
  if (Cardinal(w, "_NET_FRAME_EXTENTS", XA_CARDINAL) < 0 && ParentOf(w)) {
    Window top = w;
    while (Window p = ParentOf(top)) top = p;
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, top, &a);
    return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
  }
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, w, &a);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(dpy, w, Root(), 0, 0, &x, &y, &child);
  long l = std::max(0L, Cardinal(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 0));
  long r = std::max(0L, Cardinal(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 1));
  long t = std::max(0L, Cardinal(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 2));
  long b = std::max(0L, Cardinal(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 3));
  return {x - static_cast<int>(l), y - static_cast<int>(t), a.width + static_cast<int>(l + r),
          a.height + static_cast<int>(t + b)};
}

Rect ParseGeometry(const char* s) {
  Rect r{200, 150, 400, 300};
  unsigned w, h;
  int x, y;
  const int mask = XParseGeometry(s, &x, &y, &w, &h);
  if (mask & WidthValue) r.w = static_cast<int>(w);
  if (mask & HeightValue) r.h = static_cast<int>(h);
  if (mask & XValue) r.x = x;
  if (mask & YValue) r.y = y;
  return r;
}

Window MakeActiveWindow(const Rect& g, const char* title) {
  Window w = XCreateSimpleWindow(dpy, Root(), g.x, g.y, static_cast<unsigned>(g.w),
                                 static_cast<unsigned>(g.h), 0, 0, 0xE0E0E0);
  XStoreName(dpy, w, title);
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PWinGravity;
  hints.x = g.x;
  hints.y = g.y;
  hints.width = g.w;
  hints.height = g.h;
  hints.win_gravity = NorthWestGravity;
  XSetWMNormalHints(dpy, w, &hints);
  XSelectInput(dpy, w, StructureNotifyMask);
  XMapWindow(dpy, w);
  XFlush(dpy);
  // openbox announces itself a moment before it handles map requests; one
  // that comes in between is lost, so ask again until the window is mapped.
  for (double again = Now() + 0.5;;) {
    XEvent e;
    if (XCheckTypedWindowEvent(dpy, w, MapNotify, &e)) break;
    if (Now() > again) {
      XUnmapWindow(dpy, w);
      XMapWindow(dpy, w);
      XFlush(dpy);
      again = Now() + 0.5;
    }
    Sleep(0.005);
  }
  const double until = Now() + 5;
  while (!IsActive(w) && Now() < until) {
    if (HaveWm()) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = AtomOf("_NET_ACTIVE_WINDOW");
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;
      XSendEvent(dpy, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
      XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    }
    XSync(dpy, False);
    Sleep(0.02);
  }
  if (!IsActive(w)) Die("the window did not become active");
  // Under a manager the frame extents arrive with the reparenting; a manager
  // that sets none (i3) has reparented the window by now.
  for (double reparented = 0; HaveWm() && Cardinal(w, "_NET_FRAME_EXTENTS", XA_CARDINAL) < 0 &&
                              Now() < until && (!reparented || Now() < reparented + 0.3);) {
    if (!reparented && ParentOf(w)) reparented = Now();
    Sleep(0.01);
  }
  return w;
}

}  // namespace bq_x_fixture
