// A cell is one byte in an 8-bit code page, one step of the shared UTF-8
// walk in UTF-8 (so a cell boundary there is one everywhere else too), and a
// lead byte with its trail byte in a double-byte code page.
#include "challenge/text_cells.h"

#include "text/utf8.h"

namespace bq::challenge {

std::size_t CellLength(std::string_view text, std::size_t pos, const TextEncoding& encoding) {
  switch (encoding.kind) {
    case TextEncoding::Kind::Utf8:
      return utf8::SequenceLength(text, pos);
    case TextEncoding::Kind::DoubleByte: {
      const auto flags = [&](std::size_t i) {
        return encoding.bytes[static_cast<unsigned char>(text[i])];
      };
      const bool pair = pos + 1 < text.size() && (flags(pos) & TextEncoding::kLead) &&
                        (flags(pos + 1) & TextEncoding::kTrail);
      return pair ? 2 : 1;
    }
    case TextEncoding::Kind::SingleByte:
      break;
  }
  return 1;
}

std::size_t CountCells(std::string_view text, const TextEncoding& encoding) {
  if (encoding.kind == TextEncoding::Kind::SingleByte) return text.size();
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += CellLength(text, pos, encoding)) ++n;
  return n;
}

}  // namespace bq::challenge
