// What the desktop says, read from the program's X connection: the active
// window, a window's outer rectangle, the monitors with their work areas,
// whether a window manager runs and what it offers. Every answer may come
// from a window that has just gone, or from whatever another client wrote.
#pragma once
// The widget layer first: X's macros (None, Bool) would spoil its names.
#include "forms/forms.h"

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "forms/types.h"

namespace bq::x11 {

struct State;
class Service;

// An EWMH window manager is running: its check window exists and names
// itself. Every property a manager keeps (the active window, the frame
// extents, the work area) counts only while it does. Asked of the server
// once in a turn of the loop (State::wm_alive).
bool WmAlive(const State& state);
// Whether a running manager announces `feature` in _NET_SUPPORTED.
bool WmSupports(const State& state, Atom feature);
// The ancestor of `window` that is a child of the root (a manager's frame, or
// the window itself); None for the root or a window that is gone.
Window TopLevelOf(const State& state, Window window);

// The root's _NET_ACTIVE_WINDOW (0 when it is None or unreadable, or missing
// while a manager runs: it has not named one yet); with no manager to keep
// that property, the top-level window with the input focus.
WindowHandle ActiveWindow(const State& state);
// The outer rectangle (frame included) in root pixels; nullopt for 0, the
// root, a desktop window, a window of the manager's own (override-redirect),
// one that is not on screen (iconic, unmapped) or is gone.
std::optional<TRect> OuterRect(const State& state, WindowHandle window);
// The monitors of the X screen we are on (backends/xlib), each with its work
// area; the first is the primary one.
std::vector<TMonitor> Monitors(const State& state);
// Follows the monitors and the work area from now on (State::layout): calls
// `on_change` once the events of one change are all in. Made before the
// monitors are first read, so that no change is missed.
std::unique_ptr<Service> FollowLayout(State& state, std::function<void()> on_change);

}  // namespace bq::x11
