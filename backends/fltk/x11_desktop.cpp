// What the desktop says: properties of the root and of other clients'
// windows, read so that any of them may have just gone or hold anything
// (errors are trapped, replies are checked for type and size, nothing is
// assumed), and the density and monitors the program is laid out for.
#include "backends/fltk/x11_desktop.h"

#include <FL/Fl.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "backends/fltk/x11_display.h"
#include "backends/fltk/x11_geometry.h"
#include "backends/fltk/x11_internal.h"

namespace bq::fltk::x11 {

namespace {

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

bool IsDesktopWindow(Window window) {
  const auto types = Property32(window, A(kWindowType), XA_ATOM, 32);
  return types && std::find(types->begin(), types->end(),
                            static_cast<long>(A(kWindowTypeDesktop))) != types->end();
}

}  // namespace

std::optional<std::vector<long>> Property32(Window window, Atom property, Atom type,
                                            long max_items) {
  if (!window || property == None) return std::nullopt;
  ErrorTrap trap;
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  const int status = XGetWindowProperty(g_display, window, property, 0, max_items, False, type,
                                        &actual_type, &format, &count, &after, &raw);
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (status != Success || actual_type != type || format != 32 || !data) return std::nullopt;
  // Xlib hands 32-bit items over as longs, whatever the size of a long.
  const long* items = reinterpret_cast<const long*>(data.get());
  return std::vector<long>(items, items + count);
}

std::optional<long> Property32One(Window window, Atom property, Atom type) {
  auto items = Property32(window, property, type, 1);
  if (!items || items->empty()) return std::nullopt;
  return (*items)[0];
}

bool WmAlive() {
  // A manager that has gone leaves its properties on the root, the check
  // naming a window that no longer exists (or, once X hands the id out again,
  // someone else's window, which does not name itself).
  const auto check = Property32One(Root(), A(kSupportingWmCheck), XA_WINDOW);
  if (!check || !*check) return false;
  const auto self = Property32One(static_cast<Window>(*check), A(kSupportingWmCheck), XA_WINDOW);
  return self && *self == *check;
}

bool WmSupports(Atom feature) {
  if (!WmAlive()) return false;
  const auto supported = Property32(Root(), A(kSupported), XA_ATOM, 4096);
  return supported && std::find(supported->begin(), supported->end(), static_cast<long>(feature)) !=
                          supported->end();
}

int ScreenPixelsPerInch() {
  // The density the desktop sets (Xft.dpi), as GTK and Qt take it; without
  // one, 96 as they do. Not the screen's physical size: a plain Xvfb claims
  // 100 dpi and monitors report odd millimetres, and the window would then
  // open a little larger than every program beside it.
  double dpi = 0;
  if (const char* resources = XResourceManagerString(g_display)) {
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        dpi = std::atof(value.addr);
      }
      XrmDestroyDatabase(db);
    }
  }
  // A missing or absurd value (a typo claiming 20 dpi) gets the classic density.
  if (dpi < 48 || dpi > 480) return 96;
  return static_cast<int>(std::lround(dpi));
}

Window TopLevelOf(Window window) {
  ErrorTrap trap;
  for (Window w = window;;) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(g_display, w, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    if (parent == root || parent == None) return w == root ? None : w;
    w = parent;
  }
}

WindowHandle ActiveWindow() {
  // Only a manager that is still there keeps the property up to date.
  if (WmAlive()) {
    if (const auto active = Property32One(Root(), A(kActiveWindow), XA_WINDOW)) {
      return *active > 0 ? static_cast<WindowHandle>(*active) : 0;
    }
    // A manager that keeps the property has not set it yet (the first window
    // of a fresh session): nothing is active. The X focus is then on one of
    // the manager's own windows, which is no caller.
    if (WmSupports(A(kActiveWindow))) return 0;
  }
  // No manager keeps the property: the active window is the one with the X
  // input focus, or rather the top-level window that holds it.
  Window focus = None;
  int revert = 0;
  XGetInputFocus(g_display, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  return static_cast<WindowHandle>(TopLevelOf(focus));
}

std::optional<TRect> OuterRect(WindowHandle handle) {
  const Window window = static_cast<Window>(handle);
  if (!window || window == Root()) return std::nullopt;
  XWindowAttributes attr{};
  Window child = None;
  int x = 0, y = 0;
  {
    ErrorTrap trap;
    if (!XGetWindowAttributes(g_display, window, &attr)) return std::nullopt;
    // An active window is on screen. openbox leaves _NET_ACTIVE_WINDOW naming
    // a window after it is destroyed, and X hands its id to the next client
    // that asks, which may be us: an unmapped window there is not the caller.
    if (attr.map_state != IsViewable) return std::nullopt;
    // Not a client's window but one the manager (or a menu) keeps for itself.
    if (attr.override_redirect) return std::nullopt;
    if (!XTranslateCoordinates(g_display, window, Root(), 0, 0, &x, &y, &child)) {
      return std::nullopt;
    }
  }
  if (IsDesktopWindow(window)) return std::nullopt;
  // (0, 0) of the window is inside its own border.
  const WindowBox client{x, y, attr.width, attr.height, attr.border_width};
  // The frame the window sits in: what GetWindowRect gives on Windows.
  WindowBox frame = client;
  const Window top = TopLevelOf(window);
  if (top && top != window) {
    ErrorTrap trap;
    Window root = None;
    int fx = 0, fy = 0;
    unsigned int fw = 0, fh = 0, fb = 0, depth = 0;
    if (!XGetGeometry(g_display, top, &root, &fx, &fy, &fw, &fh, &fb, &depth)) return std::nullopt;
    // A child of the root: (fx, fy) is the outer corner of its border.
    frame = WindowBox{fx + static_cast<int>(fb), fy + static_cast<int>(fb), fw, fh, fb};
  }
  // The extents are the manager's word only while it is there, and whatever
  // some client wrote there all the same.
  const auto ext = WmAlive() ? Property32(window, A(kFrameExtents), XA_CARDINAL, 4) : std::nullopt;
  return OuterRectFrom(client, ext && ext->size() == 4 ? ext->data() : nullptr, frame,
                       DisplayWidth(g_display, g_screen), DisplayHeight(g_display, g_screen));
}

namespace {

// `screen` less what panels reserve (_NET_WORKAREA of the current desktop).
TRect WorkArea(const TRect& screen) {
  if (!WmAlive()) return screen;  // what a manager that has gone reserved is free again
  long desktop = Property32One(Root(), A(kCurrentDesktop), XA_CARDINAL).value_or(0);
  if (desktop < 0 || desktop > 1024) desktop = 0;
  const auto area = Property32(Root(), A(kWorkArea), XA_CARDINAL, 4 * (desktop + 1));
  if (!area || area->size() < static_cast<std::size_t>(4 * (desktop + 1))) return screen;
  const long* a = area->data() + 4 * desktop;
  return WorkAreaWithin(screen, a[0], a[1], a[2], a[3]);
}

}  // namespace

std::vector<TMonitor> Monitors() {
  std::vector<TMonitor> out;
  OpenToolkit();
  // FLTK lists Xinerama's monitors when there are several, else every X
  // screen of the display, each as if at 0,0. A display with several screens
  // has no Xinerama across them, so there our own screen is the one monitor:
  // a window can never be shown on another screen than its own.
  if (ScreenCount(g_display) == 1) {
    for (int i = 0, n = Fl::screen_count(); i < n; ++i) {
      int x = 0, y = 0, w = 0, h = 0;
      Fl::screen_xywh(x, y, w, h, i);
      const TRect bounds{x, y, x + w, y + h};
      out.push_back({bounds, WorkArea(bounds), i == 0});
    }
  }
  if (out.empty()) {
    const TRect bounds{0, 0, DisplayWidth(g_display, g_screen), DisplayHeight(g_display, g_screen)};
    out.push_back({bounds, WorkArea(bounds), true});
  }
  return out;
}

}  // namespace bq::fltk::x11
