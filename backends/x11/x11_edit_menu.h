// The answer field's edit menu: the commands of a Windows edit control with
// their keys, in the field's face, which the right button or the menu key
// opens. Its commands are the field's; the menu only shows them.
#pragma once
#include <functional>
#include <memory>

#include "backends/x11/x11_menu.h"

namespace bq::x11 {

struct EditCommands {
  std::function<void()> undo, cut, copy, paste, erase, select_all;
};

// Which commands can do something now. Paste is not known at once (the
// clipboard's owner is asked without waiting): it opens greyed, and
// SetEnabled(kPasteItem, true) makes it usable when the owner says it has text.
struct EditState {
  bool selection = false;  // Cut, Copy and Delete
  bool text = false;       // Select All
  bool paste = false;
};
inline constexpr std::size_t kPasteItem = 3;

std::unique_ptr<Menu> OpenEditMenu(State& state, Faces& faces, const Face& face, int x_root,
                                   int y_root, const EditState& can, EditCommands commands);

}  // namespace bq::x11
