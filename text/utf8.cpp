// Validation follows the Unicode table of well-formed byte sequences: the
// second byte's range is narrowed after E0, ED, F0 and F4 so that overlongs,
// surrogates and code points past U+10FFFF are never accepted.
#include "text/utf8.h"

namespace bq::utf8 {

std::size_t SequenceLength(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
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

// A well-formed sequence begins with a lead byte that no other sequence can
// cover, so the longest one that ends at `pos` is the character before it,
// and any other byte is one on its own.
std::size_t PreviousStart(std::string_view text, std::size_t pos) {
  if (pos == 0) return 0;
  for (std::size_t k = pos < 4 ? pos : 4; k > 1; --k) {
    if (SequenceLength(text, pos - k) == k) return pos - k;
  }
  return pos - 1;
}

std::uint32_t Decode(std::string_view sequence) {
  const auto* s = reinterpret_cast<const unsigned char*>(sequence.data());
  const std::size_t size = sequence.size();
  if (size == 0) return 0;
  if (size == 1) return s[0];
  std::uint32_t cp = s[0] & (0xFF >> (size + 1));  // the lead byte's payload bits
  for (std::size_t i = 1; i < size; ++i) cp = (cp << 6) | (s[i] & 0x3F);
  return cp;
}

void Append(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string FromLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const unsigned char c : bytes) Append(out, c);
  return out;
}

std::optional<std::string> ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = SequenceLength(text, pos);
    const std::uint32_t cp = Decode(text.substr(pos, length));
    if (cp > 0xFF) return std::nullopt;
    out += static_cast<char>(cp);
    pos += length;
  }
  return out;
}

}  // namespace bq::utf8
