// What the program asks of the window manager, or does itself where there is
// none: the hand-back of the foreground, the interactive move, the keyboard
// focus, the place of a new window, the task-bar entry, the owner's
// properties and the icons. The window acted on may be gone by the time the
// request arrives, so errors are trapped and the request comes to nothing.
#pragma once
// The widget layer first: X's macros (None, Bool) would spoil its names.
#include "forms/forms.h"

#include <X11/Xlib.h>

#include <string>

#include "forms/picture.h"
#include "forms/types.h"

namespace bq::x11 {

struct State;

// Hands the keyboard focus and the top of the stack to `window`; does nothing
// when it is 0 or gone. `ours` is the window asking (may be None).
void Activate(const State& state, WindowHandle window, Window ours);

// Whether a live EWMH window manager announces _NET_WM_MOVERESIZE.
bool WmCanMove(const State& state);
// Hands `window` to the window manager's move, as if its title bar were
// dragged with `button` from (x_root, y_root), after giving up the press's
// grab. A button already let go (a click that did not move) gets the move
// cancelled at once: the manager would otherwise wait for a release that has
// been and gone, and keep the window on the pointer until the next click.
void StartWmMove(const State& state, Window window, int x_root, int y_root, int button);

// Puts the keyboard focus into `window` unless it already has it: through the
// window manager when there is one, else directly. False while the window is
// not yet viewable (try again later).
bool FocusWindow(const State& state, Window window);

// Once the manager has placed a window that was asked to go to (x, y) (its
// outer rectangle's top-left), moves it there if the manager put it elsewhere:
// i3, for one, adds its frame's offset to the place asked for. False while the
// window is not on screen yet (try again later).
bool KeepPlace(const State& state, Window window, int x, int y);

// The properties a top-level window has before it is mapped: its name (for
// the task bar and the window switcher) and class, the protocols, the place
// asked for (so the manager keeps it), no decorations for a borderless one,
// the owner's process and host, and, when given, the icons in every size.
struct WindowLook {
  std::string name;
  std::string class_name;  // empty: none
  bool borderless = false;
  bool dialog = false;  // a transient box above `owner`
  Window owner = None;
  // The bounds are the client's own area, the frame to go round it (the error
  // box); otherwise the frame's top left corner is put at theirs.
  bool client_placed = false;
};
void SetTopLevelProperties(const State& state, Window window, const TRect& bounds,
                           const WindowLook& look);
// _NET_WM_ICON with each picture (24 bits and a mask), smallest first.
void SetIcons(const State& state, Window window, const Picture* pictures, int count);
// The name alone, when it changes.
void SetWindowName(const State& state, Window window, const std::string& name);

}  // namespace bq::x11
