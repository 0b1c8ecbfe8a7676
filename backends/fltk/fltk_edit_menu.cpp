// The answer field's context menu. FLTK's input has the keys (Ctrl+Z, X, C,
// V, A, Delete) but no menu; the menu's commands call what those keys call.
#include "backends/fltk/fltk_edit_menu.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Menu_Item.H>

namespace bq::fltk {

namespace {

enum Command { kUndo, kCut, kCopy, kPaste, kDelete, kSelectAll };

void Do(Fl_Input& input, Command command, const std::function<void()>& paste) {
  switch (command) {
    case kUndo:
      input.undo();
      break;
    case kCut:
      input.copy(1);
      input.cut();
      break;
    case kCopy:
      input.copy(1);
      break;
    case kPaste:
      paste();
      break;
    case kDelete:
      input.cut();  // only the selection, without the clipboard
      break;
    case kSelectAll:
      input.position(input.size(), 0);
      break;
  }
}

bool AsksForMenu(int event) {
  if (event == FL_PUSH) return Fl::event_button() == FL_RIGHT_MOUSE;
  if (event != FL_KEYBOARD) return false;
  const int key = Fl::event_key();
  const int mods = Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META);
  return (key == FL_Menu && !mods) || (key == FL_F + 10 && mods == FL_SHIFT);
}

}  // namespace

bool HandleEditMenu(Fl_Input& input, int event, const std::function<void()>& paste) {
  if (!AsksForMenu(event)) return false;
  if (Fl::focus() != &input) input.take_focus();
  const bool selection = input.position() != input.mark();
  const int can_paste = Fl::clipboard_contains(Fl::clipboard_plain_text) ? 0 : FL_MENU_INACTIVE;
  const int some = selection ? 0 : FL_MENU_INACTIVE;
  const int all = input.size() > 0 ? 0 : FL_MENU_INACTIVE;
  // Each item in the field's own face and size (0, 0: the button's).
  const auto item = [](const char* text, int key, Command command, int flags) {
    return Fl_Menu_Item{
        text, key, nullptr, reinterpret_cast<void*>(command), flags, FL_NORMAL_LABEL, 0, 0, 0};
  };
  const Fl_Menu_Item items[] = {
      item("&Undo", FL_CTRL + 'z', kUndo, FL_MENU_DIVIDER),
      item("Cu&t", FL_CTRL + 'x', kCut, some),
      item("&Copy", FL_CTRL + 'c', kCopy, some),
      item("&Paste", FL_CTRL + 'v', kPaste, can_paste),
      item("&Delete", FL_Delete, kDelete, some | FL_MENU_DIVIDER),
      item("Select &All", FL_CTRL + 'a', kSelectAll, all),
      {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
  };
  // The button only carries the field's face and size to the popup.
  Fl_Group* current = Fl_Group::current();
  Fl_Group::current(nullptr);
  Fl_Menu_Button look(0, 0, 0, 0);
  Fl_Group::current(current);
  look.textfont(input.textfont());
  look.textsize(input.textsize());
  look.box(FL_UP_BOX);
  // Under the pointer for a click, at the field's left edge for a key.
  int x = Fl::event_x(), y = Fl::event_y();
  if (event == FL_KEYBOARD) x = input.x(), y = input.y() + input.h();
  const Fl_Menu_Item* picked = items->popup(x, y, nullptr, nullptr, &look);
  if (picked) Do(input, static_cast<Command>(reinterpret_cast<long>(picked->user_data())), paste);
  return true;
}

}  // namespace bq::fltk
