// A popup menu (the answer field's edit menu): a window of its own that takes
// the pointer and the keys while it is open, in the one loop like every
// other window, so that nothing outside it waits while it is up and a close
// from outside ends the program as at any other moment.
#pragma once
// The widget layer first: X's macros (None, Bool) would spoil its names.
#include "forms/forms.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/x11/x11_draw.h"
#include "backends/x11/x11_loop.h"

namespace bq::x11 {

struct State;
class TopLevel;

struct MenuItem {
  std::string label;     // '&' before a letter underlines it; that key picks the item
  std::string shortcut;  // shown at the right ("Ctrl+Z", "Delete"); empty for none
  bool enabled = true;
  bool divider = false;  // a line under it
  std::function<void()> action;
};

class Menu {
 public:
  // Opens `items` in `face` with the top-left at (x_root, y_root), kept on
  // the screen.
  Menu(State& state, Faces& faces, const Face& face, std::vector<MenuItem> items, int x_root,
       int y_root);
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // An item found usable or not after the menu opened (what a paste would
  // bring, asked without waiting).
  void SetEnabled(std::size_t index, bool enabled);
  bool Open() const { return open_; }
  // Closes it with nothing picked.
  void Close();
  // Runs from the loop once the menu has closed, by a pick or not, before
  // the picked item's action; the menu may be deleted there.
  std::function<void()> on_closed;

  // Closes every menu that is open (a close from outside).
  static void CloseAll();

 private:
  class Window;
  void Finish(int picked);

  State& state_;
  std::unique_ptr<Window> window_;
  bool open_ = true;
  Loop::TimerId done_ = 0;
};

}  // namespace bq::x11
