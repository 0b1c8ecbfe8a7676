// What the program does to windows on its X connection: activating the
// caller, the window manager's interactive move, keyboard focus, the place
// and task-bar entry of a new window, the owner's properties. No X type
// leaves it.
#pragma once
#include "forms/types.h"

class Fl_Window;

namespace bq::fltk::x11 {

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

// Once the manager has placed a window that was asked to go to (x, y) (its
// outer rectangle's top-left), moves it there if the manager put it elsewhere:
// i3, for one, adds its frame's offset to the place asked for. False while the
// window is not on screen yet (try again later).
bool KeepPlace(const Fl_Window& window, int x, int y);

// Lists a window that has just been shown in the task bar and the pager,
// where FLTK marks a borderless window to be left out.
void ShowInTaskbar(const Fl_Window& window);

// _NET_WM_PID and WM_CLIENT_MACHINE, so desktop tools can tell whose window it is.
void SetOwnerProperties(const Fl_Window& window);

}  // namespace bq::fltk::x11
