// Each edge is a ring of one-pixel lines, bottom, right, top, left, the
// outer ring first, as FLTK's default scheme draws its frames.
#include "backends/x11/x11_boxes.h"

namespace bq::x11 {

namespace {

constexpr Rgb kWhitish = 0xF5F5F5, kLight = 0xD5D5D5, kShade = 0x8A8A8A, kBlack = 0x000000;

// Rings of (bottom, right, top, left) colours from the outside in, then the ground.
void Frame(Surface& s, TRect r, const Rgb (*rings)[4], int count, Rgb ground) {
  int x = r.Left, y = r.Top, w = r.Width(), h = r.Height();
  for (int i = 0; i < count && w > 0 && h > 0; ++i) {
    const Rgb* c = rings[i];
    s.Fill(TRect{x, y + h - 1, x + w, y + h}, c[0]);
    if (--h <= 0) break;
    s.Fill(TRect{x + w - 1, y, x + w, y + h}, c[1]);
    if (--w <= 0) break;
    s.Fill(TRect{x, y, x + w, y + 1}, c[2]);
    ++y;
    if (--h <= 0) break;
    s.Fill(TRect{x, y, x + 1, y + h}, c[3]);
    ++x;
    if (--w <= 0) break;
  }
  s.Fill(TRect{x, y, x + w, y + h}, ground);
}

}  // namespace

void UpBox(Surface& s, const TRect& r, Rgb ground) {
  static const Rgb rings[2][4] = {{kBlack, kBlack, kWhitish, kWhitish},
                                  {kShade, kShade, kLight, kLight}};
  Frame(s, r, rings, 2, ground);
}

void DownBox(Surface& s, const TRect& r, Rgb ground) {
  static const Rgb rings[2][4] = {{kWhitish, kWhitish, kShade, kShade},
                                  {kLight, kLight, kBlack, kBlack}};
  Frame(s, r, rings, 2, ground);
}

}  // namespace bq::x11
