// Steps through the text with the program's one UTF-8 walk, forwards and
// backwards.
#include "forms/edit_model.h"

#include <algorithm>
#include <cstdint>

#include "text/utf8.h"

namespace bq {

namespace {

// Enough to take back any slip; a paste can be large, so not without end.
constexpr std::size_t kMaxUndoSteps = 100;

// Clamps at the end of the text, so scans that step past the last character land exactly on
// text.size() and stop there.
std::size_t Next(std::string_view text, std::size_t pos) {
  return pos < text.size() ? pos + utf8::SequenceLength(text, pos) : text.size();
}

std::size_t Previous(std::string_view text, std::size_t pos) {
  return utf8::PreviousStart(text, pos);
}

// `offset` when it falls between characters, else the start of the one it is in.
std::size_t Snap(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  // Looks back at most three bytes, as a UTF-8 sequence has at most four: one that starts k bytes
  // back and is longer than k covers the offset. In a three-byte character at 5, offset 7 is
  // inside it (k = 2, length 3) and becomes 5, while 8 stays.
  for (std::size_t k = 1; k <= 3 && k <= offset; ++k) {
    if (utf8::SequenceLength(text, offset - k) > k) return offset - k;
  }
  return offset;
}

// The caret after an edit at `pos`: bytes that started no sequence may
// form one with what now stands beside them (a lead byte pasted before
// continuation bytes, or the text between them deleted). The caret then
// goes after the character they form.
std::size_t AfterJoin(std::string_view text, std::size_t pos) {
  const std::size_t start = Snap(text, pos);
  return start == pos ? pos : Next(text, start);
}

// Counts as Next steps, so a stray byte that starts no sequence counts as one character.
std::size_t CountCharacters(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); pos = Next(text, pos)) ++n;
  return n;
}

// Double-click selection tells all three classes apart; word-wise caret movement only asks whether
// a character is kWord.
enum class CharClass { kBlank, kPunctuation, kWord };

CharClass ClassOf(std::uint32_t cp) {
  if (cp <= 0x20 || cp == 0x7F || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200B) ||
      cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000) {
    return CharClass::kBlank;
  }
  if (cp < 0x80) {
    const bool alnum = (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') ||
                       (cp >= 'a' && cp <= 'z') || cp == '_';
    return alnum ? CharClass::kWord : CharClass::kPunctuation;
  }
  // Latin-1's signs and marks (not its letters, ordinals and digits), the
  // general punctuation block and the ideographic full stops and commas.
  const bool latin1_sign = cp >= 0xA1 && cp <= 0xBF && cp != 0xAA && cp != 0xB2 && cp != 0xB3 &&
                           cp != 0xB5 && cp != 0xB9 && cp != 0xBA && !(cp >= 0xBC && cp <= 0xBE);
  if (latin1_sign || cp == 0xD7 || cp == 0xF7 || (cp >= 0x2010 && cp <= 0x2027) ||
      (cp >= 0x2030 && cp <= 0x205E) || (cp >= 0x3001 && cp <= 0x3003)) {
    return CharClass::kPunctuation;
  }
  // Whatever the ranges above leave over counts as a word character, so accented letters and
  // non-Latin scripts need no table of their own.
  return CharClass::kWord;
}

CharClass ClassAt(std::string_view text, std::size_t pos) {
  return ClassOf(utf8::Decode(text.substr(pos, Next(text, pos) - pos)));
}

bool IsWordAt(std::string_view text, std::size_t pos) {
  return ClassAt(text, pos) == CharClass::kWord;
}

bool EndsWithBlank(std::string_view text) {
  return !text.empty() && ClassAt(text, Previous(text, text.size())) == CharClass::kBlank;
}

bool StartsWithBlank(std::string_view text) {
  return !text.empty() && ClassAt(text, 0) == CharClass::kBlank;
}

}  // namespace

// Refuses a text with a NUL byte and leaves everything as it was. Otherwise the history is dropped
// too, since its steps hold offsets into the old text. The length limit is not checked here.
bool EditModel::SetText(std::string text) {
  if (text.find('\0') != std::string::npos) return false;
  text_ = std::move(text);
  caret_ = anchor_ = text_.size();
  undo_.clear();
  redo_.clear();
  typing_open_ = false;
  return true;
}

// A view into text_, good only until the next edit.
std::string_view EditModel::SelectedText() const {
  return std::string_view(text_).substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

EditModel::Pieces EditModel::Split() const {
  const std::string_view text = text_;
  return {text.substr(0, SelectionStart()), SelectedText(), text.substr(SelectionEnd())};
}

// Compares characters, not bytes, and credits those about to be replaced: with a limit of 5 and 5
// characters present, 2 may go in over a selection of 2. A limit of 0 means none.
bool EditModel::Fits(std::string_view inserted, std::size_t begin, std::size_t end) const {
  if (max_length_ == 0) return true;
  const std::string_view text = text_;
  return CountCharacters(text) - CountCharacters(text.substr(begin, end - begin)) +
             CountCharacters(inserted) <=
         max_length_;
}

// The one path for new edits. It extends the latest undo step when this edit continues it, or else
// records a new one, and only then changes the text, because the step needs the old text, caret
// and anchor.
void EditModel::Replace(std::size_t begin, std::size_t end, std::string_view inserted,
                        StepKind kind) {
  std::string removed = text_.substr(begin, end - begin);
  Step* last = typing_open_ && !undo_.empty() ? &undo_.back() : nullptr;
  if (last && last->kind != kind) last = nullptr;
  // Typing continues a step only right at the end of what it inserted, and a non-blank after a
  // blank starts a new one: "one two" typed letter by letter undoes as "two", then "one ".
  if (last && kind == StepKind::kTyping && begin == end &&
      begin == last->at + last->inserted.size() &&
      !(EndsWithBlank(last->inserted) && !StartsWithBlank(inserted))) {
    last->inserted += inserted;
  } else if (last && kind == StepKind::kBackspace && end == last->at) {
    // Backspacing runs leftwards, so the newly removed bytes go in front and the step's start
    // moves down with them; forward deletion appends and its start stays.
    last->removed.insert(0, removed);
    last->at = begin;
  } else if (last && kind == StepKind::kDelete && begin == last->at) {
    last->removed += removed;
  } else {
    undo_.push_back({kind, begin, std::move(removed), std::string(inserted), caret_, anchor_});
    if (undo_.size() > kMaxUndoSteps) undo_.erase(undo_.begin());
  }
  // The undone steps were recorded against a text that this edit replaces, so their offsets no
  // longer hold.
  redo_.clear();
  text_.replace(begin, end - begin, inserted);
  caret_ = anchor_ = AfterJoin(text_, begin + inserted.size());
  typing_open_ = kind != StepKind::kOther;
}

bool EditModel::Type(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos ||
      !Fits(text, SelectionStart(), SelectionEnd())) {
    return false;
  }
  Replace(SelectionStart(), SelectionEnd(), text, StepKind::kTyping);
  return true;
}

// Takes only the text before the first line break and refuses it whole if it does not fit. An
// empty first line still deletes a selection; with none, nothing is recorded and the redo steps
// survive.
bool EditModel::Paste(std::string_view text) {
  const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  if (line.find('\0') != std::string_view::npos || !Fits(line, SelectionStart(), SelectionEnd())) {
    return false;
  }
  if (!line.empty() || HasSelection()) {
    Replace(SelectionStart(), SelectionEnd(), line, StepKind::kOther);
  }
  return true;
}

void EditModel::DeleteBackward(Unit unit) {
  if (HasSelection()) return DeleteSelection();
  const std::size_t target = Target(unit, false);
  // At the start of the text the target equals the caret, and no empty undo step is made.
  if (target != caret_) Replace(target, caret_, {}, StepKind::kBackspace);
}

void EditModel::DeleteForward(Unit unit) {
  if (HasSelection()) return DeleteSelection();
  const std::size_t target = Target(unit, true);
  if (target != caret_) Replace(caret_, target, {}, StepKind::kDelete);
}

void EditModel::DeleteSelection() {
  if (HasSelection()) Replace(SelectionStart(), SelectionEnd(), {}, StepKind::kOther);
}

std::size_t EditModel::Target(Unit unit, bool forward) const {
  const std::string_view text = text_;
  std::size_t pos = caret_;
  switch (unit) {
    case Unit::kCharacter:
      return forward ? Next(text, pos) : Previous(text, pos);
    case Unit::kLine:
      return forward ? text.size() : 0;
    case Unit::kWord:
      // Skips blanks and punctuation alike, then the word: in "foo, bar" forward from 3 gives 8,
      // and backward from 8 gives 5.
      if (forward) {
        while (pos < text.size() && !IsWordAt(text, pos)) pos = Next(text, pos);
        while (pos < text.size() && IsWordAt(text, pos)) pos = Next(text, pos);
      } else {
        while (pos > 0 && !IsWordAt(text, Previous(text, pos))) pos = Previous(text, pos);
        while (pos > 0 && IsWordAt(text, Previous(text, pos))) pos = Previous(text, pos);
      }
      return pos;
  }
  return pos;
}

// Also closes the open typing step, so an edit after the caret has been moved is undone on its
// own. The offsets are stored unchecked; they must lie on character boundaries.
void EditModel::Select(std::size_t anchor, std::size_t caret) {
  anchor_ = anchor;
  caret_ = caret;
  typing_open_ = false;
}

void EditModel::Move(Unit unit, bool forward, bool extend) {
  // Without extending, a character step only collapses the selection to its edge on that side.
  if (!extend && HasSelection() && unit == Unit::kCharacter) {
    const std::size_t edge = forward ? SelectionEnd() : SelectionStart();
    return Select(edge, edge);
  }
  const std::size_t target = Target(unit, forward);
  Select(extend ? anchor_ : target, target);
}

void EditModel::MoveTo(std::size_t offset, bool extend) {
  const std::size_t target = Snap(text_, offset);
  Select(extend ? anchor_ : target, target);
}

void EditModel::SelectAll() { Select(0, text_.size()); }

std::pair<std::size_t, std::size_t> EditModel::WordAt(std::size_t offset) const {
  const std::string_view text = text_;
  if (text.empty()) return {0, 0};
  std::size_t begin = Snap(text, offset);
  // Past the last character there is nothing to classify, so the last one decides.
  if (begin == text.size()) begin = Previous(text, begin);
  const CharClass kind = ClassAt(text, begin);
  std::size_t end = Next(text, begin);
  while (begin > 0 && ClassAt(text, Previous(text, begin)) == kind) begin = Previous(text, begin);
  while (end < text.size() && ClassAt(text, end) == kind) end = Next(text, end);
  return {begin, end};
}

void EditModel::SelectWordAt(std::size_t offset) {
  const auto [begin, end] = WordAt(offset);
  Select(begin, end);
  word_ = {begin, end};
}

void EditModel::SelectWordsTo(std::size_t offset) {
  // An edit since the double click may have moved or removed its word.
  word_ = {Snap(text_, word_.first), Snap(text_, word_.second)};
  const auto [begin, end] = WordAt(offset);
  if (begin < word_.first) {
    // The anchor goes to the far end of the double-clicked word so that it stays selected. In "one
    // two three" with "two" (4 to 7) clicked, dragging to 1 selects from 7 back to 0, and to 9
    // from 4 to 13.
    Select(word_.second, begin);
  } else {
    Select(word_.first, std::max(end, word_.second));
  }
}

bool EditModel::Undo() {
  if (undo_.empty()) return false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  // Steps must be undone strictly newest first, as each offset is valid only for the text its edit
  // left behind.
  text_.replace(step.at, step.inserted.size(), step.removed);
  Select(step.anchor_before, step.caret_before);
  redo_.push_back(std::move(step));
  return true;
}

bool EditModel::Redo() {
  if (redo_.empty()) return false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  text_.replace(step.at, step.removed.size(), step.inserted);
  const std::size_t after = AfterJoin(text_, step.at + step.inserted.size());
  Select(after, after);
  undo_.push_back(std::move(step));
  return true;
}

// Finds the character boundary nearest to x by binary search, to keep calls of the measuring
// function few. At 10 pixels a character, x = 14 gives offset 1; x = 15 is a tie and goes to the
// later one, 2.
std::size_t EditModel::OffsetAtX(int x, const MeasureText& measure) const {
  const std::string_view text = text_;
  if (x <= 0 || text.empty()) return 0;
  std::vector<std::size_t> offsets;
  for (std::size_t pos = 0;; pos = Next(text, pos)) {
    offsets.push_back(pos);
    if (pos == text.size()) break;
  }
  // The widths of the text up to each offset only grow: the first offset
  // at or past x, or the one before it, is the nearest.
  std::size_t lo = 1, hi = offsets.size();
  int hi_width = 0;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int width = measure(text.substr(0, offsets[mid]));
    if (width >= x) {
      hi = mid;
      hi_width = width;
    } else {
      lo = mid + 1;
    }
  }
  // The search ran off the end: even the whole text is narrower than x, and hi_width was never
  // set.
  if (hi == offsets.size()) return text.size();
  const int before = measure(text.substr(0, offsets[hi - 1]));
  return x - before < hi_width - x ? offsets[hi - 1] : offsets[hi];
}

int EditModel::CaretX(const MeasureText& measure) const {
  return caret_ == 0 ? 0 : measure(std::string_view(text_).substr(0, caret_));
}

// Moves the view no further than needed to show the caret, which takes one pixel column, hence the
// + 1.
int EditModel::ScrollToCaret(int scroll, int view_width, const MeasureText& measure) const {
  const int caret = CaretX(measure);
  if (caret < scroll) {
    scroll = caret;
  } else if (caret + 1 > scroll + view_width) {
    scroll = caret + 1 - view_width;
  }
  // Stops the view from staying scrolled past the end after text is deleted: with a view of 100
  // and a text of 120 the scroll is at most 21, and a text that fits gives 0.
  const int widest = measure(text_) + 1 - view_width;
  return std::max(0, std::min(scroll, widest));
}

}  // namespace bq
