// Properties of the root and of other clients' windows, read so that any of
// them may have just gone or hold anything (errors are trapped, replies are
// checked for type and size, nothing is assumed).
#include "backends/x11/x11_desktop.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <utility>

#include "backends/x11/x11_geometry.h"
#include "backends/x11/x11_state.h"
#include "backends/xlib/x11_monitors.h"

namespace bq::x11 {

namespace {

bool IsDesktopWindow(const State& state, Window window) {
  const auto types = Property32(state, window, state[kNetWmWindowType], XA_ATOM, 32);
  return types && std::find(types->begin(), types->end(),
                            static_cast<long>(state[kNetWmWindowTypeDesktop])) != types->end();
}

}  // namespace

bool WmAlive(const State& state) {
  if (state.wm_alive) return *state.wm_alive;
  // A manager that has gone leaves its properties on the root, the check
  // naming a window that no longer exists (or, once X hands the id out again,
  // someone else's window, which does not name itself).
  const auto check = Property32One(state, state.root, state[kNetSupportingWmCheck], XA_WINDOW);
  bool alive = false;
  if (check && *check) {
    const auto self = Property32One(state, static_cast<Window>(*check),
                                    state[kNetSupportingWmCheck], XA_WINDOW);
    alive = self && *self == *check;
  }
  state.wm_alive = alive;
  return alive;
}

bool WmSupports(const State& state, Atom feature) {
  if (!WmAlive(state)) return false;
  const auto supported = Property32(state, state.root, state[kNetSupported], XA_ATOM, 4096);
  return supported && std::find(supported->begin(), supported->end(), static_cast<long>(feature)) !=
                          supported->end();
}

Window TopLevelOf(const State& state, Window window) {
  ErrorTrap trap(state.display);
  for (Window w = window;;) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(state.display, w, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    if (parent == root || parent == None) return w == root ? None : w;
    w = parent;
  }
}

WindowHandle ActiveWindow(const State& state) {
  // Only a manager that is still there keeps the property up to date.
  if (WmAlive(state)) {
    if (const auto active = Property32One(state, state.root, state[kNetActiveWindow], XA_WINDOW)) {
      return *active > 0 ? static_cast<WindowHandle>(*active) : 0;
    }
    // A manager that keeps the property has not set it yet (the first window
    // of a fresh session): nothing is active. The X focus is then on one of
    // the manager's own windows, which is no caller.
    if (WmSupports(state, state[kNetActiveWindow])) return 0;
  }
  // No manager keeps the property: the active window is the one with the X
  // input focus, or rather the top-level window that holds it.
  Window focus = None;
  int revert = 0;
  XGetInputFocus(state.display, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  return static_cast<WindowHandle>(TopLevelOf(state, focus));
}

std::optional<TRect> OuterRect(const State& state, WindowHandle handle) {
  Display* d = state.display;
  const Window window = static_cast<Window>(handle);
  if (!window || window == state.root) return std::nullopt;
  XWindowAttributes attr{};
  Window child = None;
  int x = 0, y = 0;
  {
    ErrorTrap trap(d);
    if (!XGetWindowAttributes(d, window, &attr)) return std::nullopt;
    // An active window is on screen. openbox leaves _NET_ACTIVE_WINDOW naming
    // a window after it is destroyed, and X hands its id to the next client
    // that asks, which may be us: an unmapped window there is not the caller.
    if (attr.map_state != IsViewable) return std::nullopt;
    // Not a client's window but one the manager (or a menu) keeps for itself.
    if (attr.override_redirect) return std::nullopt;
    if (!XTranslateCoordinates(d, window, state.root, 0, 0, &x, &y, &child)) return std::nullopt;
  }
  if (IsDesktopWindow(state, window)) return std::nullopt;
  // (0, 0) of the window is inside its own border.
  const WindowBox client{x, y, attr.width, attr.height, attr.border_width};
  // The frame the window sits in: what GetWindowRect gives on Windows.
  WindowBox frame = client;
  const Window top = TopLevelOf(state, window);
  if (top && top != window) {
    ErrorTrap trap(d);
    Window root = None;
    int fx = 0, fy = 0;
    unsigned int fw = 0, fh = 0, fb = 0, depth = 0;
    if (!XGetGeometry(d, top, &root, &fx, &fy, &fw, &fh, &fb, &depth)) return std::nullopt;
    // A child of the root: (fx, fy) is the outer corner of its border.
    frame = WindowBox{fx + static_cast<int>(fb), fy + static_cast<int>(fb), fw, fh, fb};
  }
  // The extents are the manager's word only while it is there, and whatever
  // some client wrote there all the same.
  const auto ext = WmAlive(state) ? Property32(state, window, state[kNetFrameExtents],
                                               XA_CARDINAL, 4)
                                  : std::nullopt;
  return OuterRectFrom(client, ext && ext->size() == 4 ? ext->data() : nullptr, frame,
                       DisplayWidth(d, state.screen), DisplayHeight(d, state.screen));
}

namespace {

// `screen` less what panels reserve (_NET_WORKAREA of the current desktop).
TRect WorkArea(const State& state, const TRect& screen) {
  if (!WmAlive(state)) return screen;  // what a manager that has gone reserved is free again
  long desktop =
      Property32One(state, state.root, state[kNetCurrentDesktop], XA_CARDINAL).value_or(0);
  if (desktop < 0 || desktop > 1024) desktop = 0;
  const auto area = Property32(state, state.root, state[kNetWorkArea], XA_CARDINAL,
                               4 * (desktop + 1));
  if (!area || area->size() < static_cast<std::size_t>(4 * (desktop + 1))) return screen;
  const long* a = area->data() + 4 * desktop;
  return WorkAreaWithin(screen, a[0], a[1], a[2], a[3]);
}

}  // namespace

std::vector<TMonitor> Monitors(const State& state) {
  std::vector<TMonitor> out;
  for (const TRect& bounds : xlib::MonitorRects(state.display, state.screen)) {
    out.push_back({bounds, WorkArea(state, bounds), out.empty()});
  }
  return out;
}

namespace {

class LayoutService : public Service {
 public:
  LayoutService(State& state, std::function<void()> on_change)
      : state_(state), on_change_(std::move(on_change)) {
    watch_.Start(state.display, state.screen);
  }
  ~LayoutService() override { state_.loop.Cancel(timer_); }

  bool TakeEvent(XEvent& event) override {
    // One change comes as several events (the screen's, each CRTC's and
    // output's, the manager's new work area): the forms hear of it once.
    if (watch_.Changes(event) && !timer_) {
      timer_ = state_.loop.After(0, [this] {
        timer_ = 0;
        on_change_();
      });
    }
    return false;  // the windows see it too
  }

 private:
  State& state_;
  std::function<void()> on_change_;
  xlib::LayoutWatch watch_;
  Loop::TimerId timer_ = 0;
};

}  // namespace

std::unique_ptr<Service> FollowLayout(State& state, std::function<void()> on_change) {
  return std::make_unique<LayoutService>(state, std::move(on_change));
}

}  // namespace bq::x11
