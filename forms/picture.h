// A picture the widget layer shows, a button's glyph or the program's icon, as
// plain pixels: every backend paints the same thing from it. No OS types.
#pragma once
#include <cstdint>

namespace bq {

struct Picture {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;                 // as designed: 24 or 32
  const std::uint32_t* pixels = nullptr;  // width * height, top row first, 0x00RRGGBB
  const std::uint8_t* mask = nullptr;     // icons only: 1 = transparent, row-major; null for glyphs
};

}  // namespace bq
