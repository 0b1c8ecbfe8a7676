// Desktop services on the program's X connection, which FLTK shares: the
// active window, outer rectangles, activation, the window manager's
// interactive move, keyboard focus, the screen's density, the error handlers.
// With x11_guard, the only file with Xlib calls; no X type leaves it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "forms/types.h"

class Fl_Window;

namespace bq::fltk::x11 {

// Takes `connection` (an opaque Display*, from the instance guard), or opens
// the display named by DISPLAY when it is null, and interns the atoms the
// program and FLTK use; false (with *error set) when there is none. Installs
// the error handlers.
bool OpenDisplay(void* connection, std::string* error);
// Our handlers: a non-fatal error is logged once on stderr and ignored; a lost
// connection ends the program with code 0.
void InstallErrorHandlers();
// Hands the display to FLTK, which then interns its atoms, opens the input
// method and asks for the extensions (a few milliseconds). Called before the
// first FLTK call that needs the display, not by OpenDisplay, so that the
// form (and its timer) need not wait for it. Once; later calls do nothing.
void OpenToolkit();
// Calls `on_destroyed` when another client destroys one of our top-level
// windows (xdotool windowclose): FLTK would go on as if it were still there.
void WatchForDestroyedWindows(void (*on_destroyed)(Fl_Window& window));
std::string DisplayName();
// Sends everything still buffered and waits until the server has done it.
void Sync();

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
// Hands the keyboard focus and the top of the stack to `window`; does nothing
// when it is 0 or gone. `ours` is the window asking (may be null).
void Activate(WindowHandle window, const Fl_Window* ours);

// Whether a live EWMH window manager announces _NET_WM_MOVERESIZE.
bool WmCanMove();
// Gives up the pointer grab that the button press made.
void UngrabPointer();
// Hands `window` to the window manager's move, as if its title bar were dragged
// with `button` from (x_root, y_root). A button already let go (a click that
// did not move) gets the move cancelled at once: the manager would otherwise
// wait for a release that has been and gone, and keep the window on the
// pointer until the next click.
void StartWmMove(const Fl_Window& window, int x_root, int y_root, int button);

// Puts the keyboard focus into `window` unless it already has it: through the
// window manager when there is one, else directly. False while the window is
// not yet viewable (try again later).
bool FocusWindow(const Fl_Window& window);

// Puts a window that has just been shown where it was asked to go: FLTK moves
// a new window wholly onto the screen by itself, and the place beside the
// caller is not to be clamped.
void MoveTo(const Fl_Window& window, int x, int y);

// Lists a window that has just been shown in the task bar and the pager,
// where FLTK marks a borderless window to be left out.
void ShowInTaskbar(const Fl_Window& window);

// _NET_WM_PID and WM_CLIENT_MACHINE, so desktop tools can tell whose window it is.
void SetOwnerProperties(const Fl_Window& window);

}  // namespace bq::fltk::x11
