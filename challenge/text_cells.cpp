// UTF-8 validation follows the Unicode well-formed table: no overlongs, no
// surrogates, nothing above U+10FFFF.
#include "challenge/text_cells.h"

namespace bq::challenge {

namespace {

std::size_t Utf8SequenceLength(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const std::size_t left = s.size() - pos;
  const unsigned b0 = byte(0);
  if (b0 < 0x80) return 1;
  std::size_t len;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;  // stray continuation byte or a lead byte that is never valid
  }
  if (left < len) return 1;
  if (byte(1) < lo || byte(1) > hi) return 1;
  for (std::size_t i = 2; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 1;
  }
  return len;
}

}  // namespace

std::size_t CellLength(std::string_view text, std::size_t pos, TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 ? Utf8SequenceLength(text, pos) : 1;
}

std::size_t CountCells(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::Ansi) return text.size();
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += Utf8SequenceLength(text, pos)) ++n;
  return n;
}

}  // namespace bq::challenge
