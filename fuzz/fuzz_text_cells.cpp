// Fuzzes the character walk: cells tile the text exactly, every cell is one
// byte or one well-formed UTF-8 sequence, and the shared walk decodes it to the
// code point that a decoder written the other way round (by code point ranges)
// finds; in a double-byte code page every cell is a lead and trail pair or one byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "challenge/text_cells.h"
#include "text/utf8.h"

namespace {

// The code point of a well-formed sequence, or -1.
long Decode(const unsigned char* s, std::size_t n) {
  if (n == 1) return s[0] < 0x80 ? s[0] : -1;
  const unsigned lead_bits[5] = {0, 0, 0x1F, 0x0F, 0x07};
  const unsigned lead_tag[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  if ((s[0] & ~lead_bits[n] & 0xFF) != lead_tag[n]) return -1;
  long cp = s[0] & lead_bits[n];
  for (std::size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  const long min[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t cells = 0;
  for (std::size_t pos = 0; pos < size;) {
    const std::size_t n = bq::challenge::CellLength(text, pos, bq::TextEncoding::Utf8);
    if (n < 1 || n > 4 || pos + n > size) std::abort();
    if (n > 1 && Decode(data + pos, n) < 0) std::abort();  // a multi-byte cell is well formed
    const long expected = n > 1 ? Decode(data + pos, n) : data[pos];  // a lone byte is Latin-1
    if (bq::utf8::Decode(text.substr(pos, n)) != static_cast<std::uint32_t>(expected)) std::abort();
    // A single byte is a cell of its own only when no well-formed sequence starts there.
    if (n == 1 && data[pos] >= 0x80) {
      for (std::size_t m = 2; m <= 4 && pos + m <= size; ++m)
        if (Decode(data + pos, m) >= 0) std::abort();
    }
    if (bq::challenge::CellLength(text, pos, bq::TextEncoding::Ansi) != 1) std::abort();
    pos += n;
    ++cells;
  }
  if (bq::challenge::CountCells(text, bq::TextEncoding::Utf8) != cells) std::abort();

  // A double-byte code page (932's layout): cells tile the text, a pair is a
  // lead byte and a trail byte, and a lead byte stands alone only before a
  // byte that cannot trail it, or at the end.
  bq::TextEncoding dbcs;
  dbcs.kind = bq::TextEncoding::Kind::DoubleByte;
  for (unsigned b = 0; b < 256; ++b) {
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) dbcs.bytes[b] |= dbcs.kLead;
    if (b >= 0x40 && b <= 0xFC && b != 0x7F) dbcs.bytes[b] |= dbcs.kTrail;
  }
  std::size_t dbcs_cells = 0;
  for (std::size_t pos = 0; pos < size; ++dbcs_cells) {
    const std::size_t n = bq::challenge::CellLength(text, pos, dbcs);
    const bool lead = dbcs.bytes[data[pos]] & dbcs.kLead;
    const bool trail_next = pos + 1 < size && (dbcs.bytes[data[pos + 1]] & dbcs.kTrail);
    if (n != (lead && trail_next ? 2u : 1u)) std::abort();
    pos += n;
  }
  if (bq::challenge::CountCells(text, dbcs) != dbcs_cells) std::abort();
  return 0;
}
