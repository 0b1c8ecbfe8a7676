// The answer field's editing, apart from any window: one line of UTF-8 text,
// the caret and the selection, the edits and moves a user makes with the keys
// and the mouse, undo, and the little a backend needs to draw it (the pieces
// around the selection, where a pixel falls, how far to scroll). A backend
// maps its keys and pixels onto these calls and draws what they leave.
//
// Offsets are bytes into Text() and always fall between characters. Bytes
// that start no well-formed sequence count as one character each, so any
// text can be walked, edited and written back unchanged. No NUL byte ever
// enters the text.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bq {

// The width in pixels a piece of the text takes when drawn in the field's font.
using MeasureText = std::function<int(std::string_view text)>;

class EditModel {
 public:
  enum class Unit {
    kCharacter,  // Left, Right, Backspace, Delete
    kWord,       // with Ctrl
    kLine,       // Home, End
  };

  const std::string& Text() const { return text_; }
  // The program's own change of the text: the caret at its end, nothing
  // selected, nothing to undo. False (and nothing changed) for text with a NUL.
  bool SetText(std::string text);

  std::size_t Caret() const { return caret_; }
  std::size_t Anchor() const { return anchor_; }  // the selection's other end
  bool HasSelection() const { return caret_ != anchor_; }
  std::size_t SelectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
  std::size_t SelectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
  std::string_view SelectedText() const;

  // The text before, inside and after the selection, for drawing.
  struct Pieces {
    std::string_view before, selected, after;
  };
  Pieces Split() const;

  // --- edits; each false when it changed nothing because it was refused

  // Typed text or an input method's commit, in place of the selection.
  // Refused when it holds a NUL or would pass the length limit.
  bool Type(std::string_view text);
  // A paste: the text's first line (what comes before the first CR or LF),
  // whole, in place of the selection. Refused, the field as it was, when the
  // line holds a NUL or would pass the length limit: never a part of it.
  bool Paste(std::string_view text);
  // Backspace and Delete by `unit`: the selection when there is one, else
  // from the caret to where Move(unit, forward) would take it.
  void DeleteBackward(Unit unit);
  void DeleteForward(Unit unit);
  // The selection removed (the menu's Delete, or the cut after a copy).
  void DeleteSelection();

  // --- moves; `extend` (Shift) keeps the anchor where it is

  // Without `extend`, a character move with a selection goes to the
  // selection's edge on that side. A word move backward goes to the start of
  // the word before the caret, forward to the end of the word after it.
  void Move(Unit unit, bool forward, bool extend);
  // The caret to `offset` (a click, a drag), put back to the character it is in.
  void MoveTo(std::size_t offset, bool extend);
  void SelectAll();
  // A double-click: the run of word characters, of blanks or of
  // punctuation that the character at `offset` belongs to.
  void SelectWordAt(std::size_t offset);
  // The drag that follows a double click: from the word double-clicked (as
  // far as an edit since has left it) to the run at `offset`, by whole runs.
  void SelectWordsTo(std::size_t offset);

  // --- undo. Typing makes one step per word (with the blanks after it), a
  // run of Backspace or Delete one step; every other edit is a step of its
  // own. A caret move ends the step being typed. Redo takes back the undos
  // until the next edit.
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  bool Undo();
  bool Redo();

  // The most characters the text may hold; 0: no limit.
  void SetMaxLength(std::size_t characters) { max_length_ = characters; }

  // --- pixels, with x measured from the left of the text itself

  // The offset nearest to `x`: where a click at x puts the caret.
  std::size_t OffsetAtX(int x, const MeasureText& measure) const;
  // The caret's x.
  int CaretX(const MeasureText& measure) const;
  // How far the text is scrolled left in a view `view_width` pixels wide,
  // given the scroll it had: unchanged while the caret is in view, else just
  // enough to show it (and its one-pixel line); never past the point where
  // the end of the text would leave blank space at the right.
  int ScrollToCaret(int scroll, int view_width, const MeasureText& measure) const;

 private:
  enum class StepKind { kTyping, kBackspace, kDelete, kOther };
  // One edit as undo sees it: `removed` replaced by `inserted` at `at`.
  struct Step {
    StepKind kind;
    std::size_t at;
    std::string removed, inserted;
    std::size_t caret_before, anchor_before;
  };

  bool Fits(std::string_view inserted, std::size_t replaced_begin, std::size_t replaced_end) const;
  // Replaces [begin, end) by `inserted`, the caret after it, as one step of
  // `kind` (joined to the last step when it continues it).
  void Replace(std::size_t begin, std::size_t end, std::string_view inserted, StepKind kind);
  void Select(std::size_t anchor, std::size_t caret);
  std::size_t Target(Unit unit, bool forward) const;
  // The run (of word characters, blanks or punctuation) the character at
  // `offset` belongs to.
  std::pair<std::size_t, std::size_t> WordAt(std::size_t offset) const;

  std::string text_;
  std::size_t caret_ = 0, anchor_ = 0;
  std::size_t max_length_ = 0;
  std::pair<std::size_t, std::size_t> word_;  // the run a double click selected
  std::vector<Step> undo_, redo_;
  bool typing_open_ = false;  // the last undo step may still grow
};

}  // namespace bq
