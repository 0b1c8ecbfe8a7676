// Keeping a field's text to what an 8-bit code page holds without redoing the
// whole text: which stretches change and what goes there, and where the caret
// and the selection then are. The text is in UTF-16 units, as a wide edit
// control counts its positions; what the code page makes of one character is
// the caller's (the system's conversion).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bq::text {

// [start, end) of the text before any rewrite, and what replaces it.
struct Rewrite {
  std::size_t start = 0, end = 0;
  std::u16string with;
  friend bool operator==(const Rewrite& a, const Rewrite& b) {
    return a.start == b.start && a.end == b.end && a.with == b.with;
  }
};

// What the code page makes of one character: a code point (a surrogate pair
// whole, a lone surrogate alone) in, its look-alike, "?", or itself out.
using HoldCharacter = std::function<std::u16string(std::u16string_view character)>;

// The stretches of `text` that `hold` changes, neighbours joined into one, in
// order; none when the code page holds the whole text.
std::vector<Rewrite> RewritesToHold(std::u16string_view text, const HoldCharacter& hold);

// Where `position` of the text before `rewrites` is in the text after them:
// past a stretch it moves by the change in length; inside one it goes to the
// stretch's end (a replaced character is not split).
std::size_t PositionAfter(std::size_t position, const std::vector<Rewrite>& rewrites);

}  // namespace bq::text
