// The answer field's context menu: the commands of the Windows edit control's
// own menu (Undo, Cut, Copy, Paste, Delete, Select All), in its English
// texts, each beside the key that does the same in the field.
#pragma once
#include <functional>

class Fl_Input;

namespace bq::fltk {

// Handles `event` for `input` when it asks for the menu (a right-button press,
// the Menu key, Shift+F10): shows it, does the command picked and returns
// true. False for every other event. `paste` is the field's own paste of the
// clipboard, the one Ctrl+V does.
bool HandleEditMenu(Fl_Input& input, int event, const std::function<void()>& paste);

}  // namespace bq::fltk
