// The stretches a code page changes in a UTF-16 text, character by character.
#include "text/code_page_rewrite.h"

namespace bq::text {

namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::vector<Rewrite> RewritesToHold(std::u16string_view text, const HoldCharacter& hold) {
  std::vector<Rewrite> out;
  for (std::size_t i = 0; i < text.size();) {
    // The bound is checked before the next unit is read, so a high surrogate at the very end goes
    // to `hold` alone.
    const std::size_t n = IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]) ? 2 : 1;
    const std::u16string_view character = text.substr(i, n);
    const std::u16string held = hold(character);
    if (held != character) {
      if (!out.empty() && out.back().end == i) {
        out.back().end = i + n;
        out.back().with += held;
      } else {
        out.push_back({i, i + n, held});
      }
    }
    i += n;
  }
  return out;
}

std::size_t PositionAfter(std::size_t position, const std::vector<Rewrite>& rewrites) {
  long long shift = 0;
  for (const Rewrite& r : rewrites) {
    // Breaking here relies on ascending order; a position right at a stretch's start stays before
    // the replacement.
    if (position <= r.start) break;
    const long long grown =
        static_cast<long long>(r.with.size()) - static_cast<long long>(r.end - r.start);
    // For {1, 3, "?"} and position 2, grown is -1, giving 3 + 0 - 1 = 2, just after the "?".
    if (position < r.end)
      return static_cast<std::size_t>(static_cast<long long>(r.end) + shift + grown);
    shift += grown;
  }
  return static_cast<std::size_t>(static_cast<long long>(position) + shift);
}

}  // namespace bq::text
