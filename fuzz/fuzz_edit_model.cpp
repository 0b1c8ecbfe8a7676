// Fuzzes the answer field's editing: any text (invalid UTF-8 and NUL bytes
// included) and any run of edits, moves, selections and undos. After each
// step the caret and the anchor fall between characters as a plain forward
// walk finds them, no NUL is in the text, a typed or pasted text went in
// whole in place of the selection or not at all; at the end every undo
// leads back to the first text and every redo forward to the last.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "forms/edit_model.h"
#include "text/utf8.h"

namespace {

// Fewer edits than undo keeps, so that undoing all of them is possible.
constexpr int kMaxEdits = 90;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::set<std::size_t> Boundaries(std::string_view text) {
  std::set<std::size_t> at{0};
  for (std::size_t pos = 0; pos < text.size();) {
    pos += bq::utf8::SequenceLength(text, pos);
    at.insert(pos);
  }
  return at;
}

void CheckState(const bq::EditModel& m) {
  const std::string& text = m.Text();
  const std::set<std::size_t> at = Boundaries(text);
  Check(at.count(m.Caret()) && at.count(m.Anchor()));
  Check(text.find('\0') == std::string::npos);
  const auto pieces = m.Split();
  Check(std::string(pieces.before) + std::string(pieces.selected) + std::string(pieces.after) ==
        text);
  Check(pieces.selected == m.SelectedText());
}

int Measure(std::string_view text) {
  int width = 0;
  for (const unsigned char c : text) width += (c & 0xC0) == 0x80 ? 0 : 1 + c % 7;
  return width;
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return pos_ >= size_; }
  unsigned Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string Bytes() {
    const std::size_t n = std::min<std::size_t>(Byte() % 8, size_ - pos_);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::string first;
  for (char c : in.Bytes() + in.Bytes()) {
    if (c != '\0') first += c;
  }
  bq::EditModel m;
  Check(m.SetText(first));
  m.SetMaxLength(in.Byte() % 4 == 0 ? in.Byte() % 16 : 0);
  using Unit = bq::EditModel::Unit;
  int edits = 0;
  while (!in.Done() && edits < kMaxEdits) {
    const unsigned op = in.Byte() % 14;
    const Unit unit = static_cast<Unit>(in.Byte() % 3);
    const std::string before = m.Text();
    const std::size_t start = m.SelectionStart(), end = m.SelectionEnd();
    switch (op) {
      case 0:
      case 1: {
        const std::string s = in.Bytes();
        const bool ok = op == 0 ? m.Type(s) : m.Paste(s);
        const std::string line = op == 0 ? s : s.substr(0, s.find_first_of("\r\n"));
        if (ok) {
          Check(m.Text() == before.substr(0, start) + line + before.substr(end));
        } else {
          Check(m.Text() == before);
        }
        ++edits;
        break;
      }
      case 2:
        m.DeleteBackward(unit == Unit::kLine ? Unit::kWord : unit);
        ++edits;
        break;
      case 3:
        m.DeleteForward(unit == Unit::kLine ? Unit::kWord : unit);
        ++edits;
        break;
      case 4:
        m.DeleteSelection();
        ++edits;
        break;
      case 5:
        m.Move(unit, in.Byte() & 1, in.Byte() & 1);
        break;
      case 6:
        m.MoveTo(in.Byte(), in.Byte() & 1);
        break;
      case 7:
        m.SelectAll();
        break;
      case 8:
        m.SelectWordAt(in.Byte());
        break;
      case 9:
        m.SelectWordsTo(in.Byte());
        break;
      case 10:
        m.Undo();
        break;
      case 11:
        m.Redo();
        break;
      case 12:
        Check(Boundaries(m.Text()).count(m.OffsetAtX(static_cast<int>(in.Byte()) - 20, Measure)));
        break;
      default: {
        const int scroll =
            m.ScrollToCaret(static_cast<int>(in.Byte()), 1 + in.Byte() % 64, Measure);
        Check(scroll >= 0 && scroll <= Measure(m.Text()) + 1);
        break;
      }
    }
    CheckState(m);
  }
  const std::string last = m.Text();
  int undone = 0;
  for (; m.Undo(); ++undone) CheckState(m);
  Check(m.Text() == first);
  for (int i = 0; i < undone; ++i) {
    Check(m.Redo());
    CheckState(m);
  }
  Check(m.Text() == last);
  return 0;
}
