// A cell is one byte in an 8-bit code page and one step of the shared UTF-8
// walk otherwise, so a cell boundary here is one everywhere else too.
#include "challenge/text_cells.h"

#include "text/utf8.h"

namespace bq::challenge {

std::size_t CellLength(std::string_view text, std::size_t pos, TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 ? utf8::SequenceLength(text, pos) : 1;
}

std::size_t CountCells(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::Ansi) return text.size();
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += utf8::SequenceLength(text, pos)) ++n;
  return n;
}

}  // namespace bq::challenge
