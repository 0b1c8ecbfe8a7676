// artgen --preview: one PNG sheet to look at the pictures the way the
// program shows them, enlarged and at their own size.
#include "preview.h"

#include <algorithm>
#include <cstdint>

#include "writers.h"

namespace artgen {

std::string Preview(const std::vector<const Image*>& images) {
  const std::uint32_t bar = Pack({91, 123, 178}), sheet = 0xD8D8D8;
  const int gap = 16;
  // Enlarged: the pictures a button or a title bar shows (up to 64 px).
  auto enlarged = [](const Image* img) { return img->w <= 64; };
  int width = gap, big_h = 0, small_w = gap, small_h = 0;
  for (const Image* img : images) {
    if (enlarged(img)) {
      width += img->w * 8 + gap, big_h = std::max(big_h, img->h * 8);
      small_w += img->w * 2 + 8;
    }
    small_w += img->w + 8;
    small_h = std::max(small_h, img->h * (enlarged(img) ? 2 : 1));
  }
  width = std::max(width, small_w + 2 * gap);
  small_h += 2 * gap;
  int height = gap + 2 * (big_h + gap) + 2 * (small_h + gap);
  std::vector<std::uint32_t> px(width * height, sheet);
  auto put = [&](int x, int y, std::uint32_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) px[y * width + x] = c;
  };
  auto area = [&](int x0, int y0, int w, int h, std::uint32_t c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) put(x, y, c);
  };
  auto draw = [&](const Image& img, int x0, int y0, int scale, std::uint32_t ground, bool see) {
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) {
        std::uint32_t c = img.at(x, y);
        bool clear = img.transparent.empty() ? c == img.at(0, img.h - 1)
                                             : img.transparent[y * img.w + x] != 0;
        if (clear && (see || !img.transparent.empty())) c = ground;
        area(x0 + x * scale, y0 + y * scale, scale, scale, c);
      }
  };
  int y = gap;
  for (int pass = 0; pass < 2; ++pass) {
    std::uint32_t ground = pass == 0 ? kWhite : bar;
    int x = gap;
    for (const Image* img : images) {
      if (!enlarged(img)) continue;
      area(x - 4, y - 4, img->w * 8 + 8, big_h + 8, ground);
      draw(*img, x, y, 8, ground, pass == 1);
      x += img->w * 8 + gap;
    }
    y += big_h + gap;
  }
  // Their own size and twice that: a blue strip and a white strip.
  for (int pass = 0; pass < 2; ++pass) {
    std::uint32_t ground = pass == 0 ? bar : kWhite;
    area(gap, y, width - 2 * gap, small_h, ground);
    int x = 2 * gap;
    for (int scale = 1; scale <= 2; ++scale)
      for (const Image* img : images) {
        if (scale == 2 && !enlarged(img)) continue;
        draw(*img, x, y + gap, scale, ground, true);
        x += img->w * scale + 8;
      }
    y += small_h + gap;
  }
  return Png(width, height, px);
}

}  // namespace artgen
