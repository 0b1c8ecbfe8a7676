/*
 * Builds the answer field's edit menu at a point on the root, moving each command into its entry
 * and taking from `can` which ones start usable; Undo always does.
 */
#include "backends/x11/x11_edit_menu.h"

namespace bq::x11 {

std::unique_ptr<Menu> OpenEditMenu(State& state, Faces& faces, const Face& face, int x_root,
                                   int y_root, const EditState& can, EditCommands commands) {
  // The order is fixed by kPasteItem: Paste must stay at index 3.
  std::vector<MenuItem> items = {
      {"&Undo", "Ctrl+Z", true, true, std::move(commands.undo)},
      {"Cu&t", "Ctrl+X", can.selection, false, std::move(commands.cut)},
      {"&Copy", "Ctrl+C", can.selection, false, std::move(commands.copy)},
      {"&Paste", "Ctrl+V", can.paste, false, std::move(commands.paste)},
      {"&Delete", "Delete", can.selection, true, std::move(commands.erase)},
      {"Select &All", "Ctrl+A", can.text, false, std::move(commands.select_all)},
  };
  return std::make_unique<Menu>(state, faces, face, std::move(items), x_root, y_root);
}

}  // namespace bq::x11
