// Which part of a centred one-line caption falls inside its panel. X carries
// text positions and widths in 16 bits, so a caption far wider than the panel
// (20,000 characters and more) cannot be drawn whole and left to the clip: it
// would come out blank or garbled. Only the characters that show are drawn,
// at the place they would have had in the whole line. Pure arithmetic on
// character widths, so it can be tested without a display.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace bq::x11 {

struct CaptionCut {
  std::size_t begin = 0, end = 0;  // the bytes to draw
  int x = 0;                       // where they start, from the panel's left edge
};

// `text` is UTF-8; `width_of(bytes)` is the advance of one character in the
// caption's font. The whole line is centred as (box_width - total) / 2,
// truncated, whatever its length.
template <class WidthOf>
CaptionCut FitCentred(std::string_view text, int box_width, WidthOf width_of) {
  std::vector<std::size_t> starts;
  std::vector<double> widths;
  double total = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 1;
    while (pos + len < text.size() && (static_cast<unsigned char>(text[pos + len]) & 0xC0) == 0x80)
      ++len;
    const double w = width_of(text.substr(pos, len));
    starts.push_back(pos);
    widths.push_back(w);
    total += w;
    pos += len;
  }
  const double offset = static_cast<double>(static_cast<long long>((box_width - total) / 2));
  CaptionCut cut;
  if (total <= box_width) {
    cut.end = text.size();
    cut.x = static_cast<int>(offset);
    return cut;
  }
  // The first character that reaches into the box and the last that starts in it.
  double left = offset;
  std::size_t i = 0;
  while (i < widths.size() && left + widths[i] <= 0) left += widths[i++];
  double right = left;
  std::size_t j = i;
  while (j < widths.size() && right < box_width) right += widths[j++];
  cut.begin = i < starts.size() ? starts[i] : text.size();
  cut.end = j < starts.size() ? starts[j] : text.size();
  cut.x = static_cast<int>(left);
  return cut;
}

}  // namespace bq::x11
