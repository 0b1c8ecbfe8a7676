// What the desktop says, read from the program's X connection: the active
// window, a window's outer rectangle, the monitors with their work areas, the
// screen's density. Every answer may come from a window that has just gone,
// or from whatever another client wrote; no X type leaves it.
#pragma once
#include <optional>
#include <vector>

#include "forms/types.h"

namespace bq::fltk::x11 {

// Dots per inch the desktop asks for: Xft.dpi, else 96.
int ScreenPixelsPerInch();

// The root's _NET_ACTIVE_WINDOW (0 when it is None or unreadable, or missing
// while a manager runs: it has not named one yet); with no manager to keep
// that property, the top-level window with the input focus.
WindowHandle ActiveWindow();
// The outer rectangle (frame included) in root pixels; nullopt for 0, the
// root, a desktop window, a window of the manager's own (override-redirect),
// one that is not on screen (iconic, unmapped) or is gone.
std::optional<TRect> OuterRect(WindowHandle window);
// The monitors of the X screen we are on, each with its work area; the
// first is the primary one.
std::vector<TMonitor> Monitors();

}  // namespace bq::fltk::x11
