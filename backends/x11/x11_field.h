// The answer field: the editing model (forms/edit_model.h) drawn as the flat
// field of the form and driven by the keys, the mouse, the selections and
// the edit menu. Implemented: typing (by the input method), Backspace and
// Delete by character and with Ctrl by word, the moves by character, word,
// Home and End with and without Shift, Ctrl+A/C/X/V/Z (Ctrl+Y and
// Ctrl+Shift+Z redo), Shift+Delete, Ctrl+Insert and Shift+Insert, the
// click, the drag, the double click (a word, and whole words as it drags
// on), the triple click (all), the middle button's paste, PRIMARY while
// text is selected, CLIPBOARD after a copy or a cut, the edit menu (a right
// click, the Menu key, Shift+F10), and the scroll that keeps the caret in
// view. Not drawn: the text an input method server is still composing.
#pragma once
#include "backends/x11/x11_controls.h"

#include <memory>
#include <unordered_map>

#include "backends/x11/x11_selection.h"
#include "forms/edit_model.h"

namespace bq::x11 {

class InputMethod;
class Menu;

class EditField final : public FieldWidget {
 public:
  EditField(State& state, TEdit& edit, const TRect& rect, Faces& faces);
  ~EditField() override;

  std::string Text() const override { return model_.Text(); }
  std::size_t Caret() const override { return model_.Caret(); }
  std::size_t Anchor() const override { return model_.Anchor(); }
  void SetText(const std::string& text) override;
  void Prepare() override;

  void Paint(Surface& surface) override;
  void Press(const Pointer& p) override;
  void Drag(const Pointer& p) override;
  void Release(const Pointer& p) override;
  bool Key(XKeyEvent& event) override;
  void GotFocus() override;
  void LostFocus() override;

  // The edit menu's commands, which the keys beside them in the menu also do.
  enum class Command { kUndo, kCut, kCopy, kPaste, kDelete, kSelectAll };
  void Do(Command command);
  // Opens the edit menu at (x_root, y_root).
  void OpenMenu(int x_root, int y_root);

 private:
  // After every change: the selection offered as PRIMARY, the view
  // scrolled to the caret, a paint asked for.
  void Changed();
  void Paste(Selection which);
  void Beep();
  int Measure(std::string_view text);
  int TextLeft() const { return Rect().Left + 2; }
  int ViewWidth() const { return Rect().Width() - 4; }

  State& state_;
  TEdit& edit_;
  Faces& faces_;
  Face face_;
  EditModel model_;
  Selections& selections_;
  InputMethod& input_method_;
  std::unordered_map<std::uint32_t, int> advances_;  // by code point, in face_
  int scroll_ = 0;
  bool focused_ = false;
  bool by_words_ = false;          // the press was a double click: a drag selects whole words
  bool method_asked_ = false;      // the input method's opening, after the first paint
  std::size_t middle_offset_ = 0;  // where the middle button was pressed
  std::unique_ptr<Menu> menu_;
};

}  // namespace bq::x11
