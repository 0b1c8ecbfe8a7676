// Brimquell's pictures, drawn from geometry.h: the refresh and confirm glyphs,
// the 32 px icon, the hand-placed 16 px one, and the look rules the glyphs
// must keep on the button bar.
#include "artwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace artgen {

namespace {

// ---------------------------------------------------------------- palette

const Rgb kOrangeLight{255, 196, 84};
const Rgb kOrangeDeep{236, 118, 14};
const Rgb kOrangeLine{150, 62, 0};
const Rgb kGreenLight{124, 214, 84};
const Rgb kGreenDeep{38, 150, 34};
const Rgb kGreenLine{14, 92, 18};

// ---------------------------------------------------------------- glyphs

// A thick arc around `c` from `from` clockwise to `to` (degrees), ending in
// an arrow head whose tip lies further along the circle.
struct ArrowArc {
  Vec c;
  double r_mid, half_width;
  double from, to;             // body, degrees; clockwise means decreasing
  double head_half, head_deg;  // head half width (px) and angular length
  double tip_out;              // tip's radial offset from the mid circle

  double operator()(Vec p) const {
    // Body: annulus clipped by the two radial half planes of the sector. It
    // runs on a little under the head so the union has no seam inside.
    Vec q = p - c;
    double ring = std::abs(Length(q) - r_mid) - half_width;
    Vec a = OnCircle({0, 0}, 1, from), b = OnCircle({0, 0}, 1, to - 12);
    // Perp(u) points clockwise: the sector lies clockwise of a, anticlockwise of b.
    double side_a = -Dot(q, Perp(a));
    double side_b = Dot(q, Perp(b));
    // The tail's two corners are right angles: round them off exactly.
    const double tail_round = 1.2;
    Vec t{std::max(ring + tail_round, 0.0), std::max(side_a + tail_round, 0.0)};
    double tail = Length(t) + std::min(std::max(ring, side_a) + tail_round, 0.0) - tail_round;
    double body = std::max(tail, side_b);
    // Head: a triangle whose base spans the ring at `to`, its corners rounded.
    const double round = 0.8;
    Vec base_in = OnCircle(c, r_mid - head_half + round, to - 2);
    Vec base_out = OnCircle(c, r_mid + head_half - round, to - 2);
    Vec tip = OnCircle(c, r_mid + tip_out, to - head_deg + 4);
    double head = SdPolygon({base_in, base_out, tip}, p) - round;
    return std::min(body, head);
  }
};

}  // namespace

namespace {

int SizeFor(double scale) { return static_cast<int>(std::lround(32 * scale)); }

}  // namespace

Image RefreshGlyph(double scale) {
  Image img(SizeFor(scale), SizeFor(scale), 32, kWhite, scale);
  const Vec c{16, 16};
  ArrowArc top{c, 9.6, 2.7, 208, 84, 6.2, 40, 0.8};
  ArrowArc bottom{c, 9.6, 2.7, 28, -96, 6.2, 40, 0.8};
  Stamp(img, top, Vertical(kOrangeLight, kOrangeDeep, 3, 17), kOrangeLine);
  Stamp(img, bottom, Vertical(kGreenLight, kGreenDeep, 15, 29), kGreenLine);
  return img;
}

Image ConfirmGlyph(double scale) {
  Image img(SizeFor(scale), SizeFor(scale), 24, kWhite, scale);
  const double hw = 3.1;
  const Vec a{6.5, 16.5}, corner{12.5, 22.5}, b{25.5, 9.5};
  Field check = [=](Vec p) {
    return std::min(SdStroke(a, corner, hw, hw, 1.2, p), SdStroke(corner, b, hw, hw, 1.2, p));
  };
  Stamp(img, check, Vertical(kGreenLight, kGreenDeep, 6, 27), kGreenLine);
  return img;
}

// ---------------------------------------------------------------- icon

namespace {

const Rgb kFrame{36, 44, 72};
const Rgb kTitleTop{104, 158, 236};
const Rgb kTitleBottom{22, 72, 178};
const Rgb kClient{226, 230, 238};
const Rgb kFieldLine{104, 112, 128};
const Rgb kInk{24, 40, 110};
const Rgb kCaption{214, 228, 250};
const Rgb kLabel{150, 156, 170};
const Rgb kPaper{255, 255, 255};
const Rgb kPencilLine{58, 38, 20};
const Rgb kLead{70, 70, 84};
const Rgb kWoodLit{250, 222, 176};
const Rgb kWood{222, 178, 124};
const Rgb kPaintLit{255, 236, 120};
const Rgb kPaint{250, 198, 36};
const Rgb kPaintShade{218, 146, 16};
const Rgb kMetalLit{226, 230, 236};
const Rgb kMetal{150, 156, 170};
const Rgb kEraserLit{246, 150, 158};
const Rgb kEraser{214, 96, 110};

void FillRect(Image& img, int x0, int y0, int x1, int y1, Rgb c) {  // inclusive
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      img.at(x, y) = Pack(c);
      img.transparent[y * img.w + x] = 0;
    }
}

// The pencil: tip at `tip`, lying along `dir` (towards the eraser), its
// corners rounded by half a pixel.
void DrawPencil(Image& img, Vec tip, Vec dir, double len, double hw) {
  dir = Normalized(dir);
  Vec n = Perp(dir) * -1.0;  // towards the lit (upper left) side
  const double cone = hw * 2.4, lead = cone * 0.45;
  const double ferrule = len - hw * 2.6, eraser = len - hw * 1.6;
  const double r = 0.5, sharp = r * std::sqrt(1 + (cone / hw) * (cone / hw));
  const double w = hw - r;
  std::vector<Vec> outline = {tip + dir * sharp, tip + dir * cone + n * w,
                              tip + dir * (len - r) + n * w, tip + dir * (len - r) - n * w,
                              tip + dir * cone - n * w};
  Field field = [=](Vec p) { return SdPolygon(outline, p) - r; };
  Paint paint = [=](Vec p) -> Rgb {
    double u = Dot(p - tip, dir), v = Dot(p - tip, n) / hw;  // v = +1 lit edge
    if (u < lead) return kLead;
    if (u < cone) return v > 0.15 ? kWoodLit : kWood;
    if (u >= eraser) return v > 0.2 ? kEraserLit : kEraser;
    if (u >= ferrule) return v > 0.2 ? kMetalLit : kMetal;
    if (v > 0.35) return kPaintLit;
    if (v > -0.35) return kPaint;
    return kPaintShade;
  };
  Stamp(img, field, paint, kPencilLine, 0.5);
}

}  // namespace

Image AppIcon(int size) {
  // A design edge e lies at round(e * size / 32). The frame and the box's
  // border are as thick as the scale (whole pixels, at least one), and every
  // line keeps at least one pixel, so that at 20 and 24 px no line is lost
  // where two edges round to the same pixel. At 32 px this is the design.
  const double s = size / 32.0;
  Image img(size, size, 24, 0x000000, s);
  img.transparent.assign(size * size, 1);
  auto at = [s](double e) { return static_cast<int>(std::lround(e * s)); };
  auto thin = [&](double e0, double e1) { return std::max(at(e0) + 1, at(e1)); };
  auto box = [&](int x0, int y0, int x1, int y1, Rgb c) {  // right and bottom excluded
    if (x1 > x0 && y1 > y0) FillRect(img, x0, y0, x1 - 1, y1 - 1, c);
  };
  const int frame = std::max(1, at(1));
  // Window: frame, title bar with a caption, client area.
  const int left = at(0), right = at(29), top = at(3), bottom = at(30), bar = at(11);
  box(left, top, right, bottom, kFrame);
  for (int y = top + frame; y < bar; ++y) {
    // Design rows 4 to 10 run from the top colour to the bottom one.
    const double t = std::clamp(((y + 0.5) / s - 4.5) / 6.0, 0.0, 1.0);
    box(left + frame, y, right - frame, y + 1, Mix(kTitleTop, kTitleBottom, t));
  }
  box(at(3), at(7), thin(3, 12), thin(7, 8), kCaption);
  box(left + frame, bar + frame, right - frame, bottom - frame, kClient);
  // A label line, then the input box being written into.
  box(at(4), at(15), thin(4, 14), thin(15, 16), kLabel);
  const int bx0 = at(3), by0 = at(18), bx1 = at(26), by1 = at(26);
  box(bx0, by0, bx1, by1, kFieldLine);
  box(bx0 + frame, by0 + frame, bx1 - frame, by1 - frame, kPaper);
  box(at(5), at(22), thin(5, 10), thin(22, 23), kInk);
  box(at(11), at(22), thin(11, 14), thin(22, 23), kInk);
  DrawPencil(img, {14.6, 23.4}, {1, -1}, 20, 2.9);
  return img;
}

Image AppIcon16() {
  static const char* const kArt[16] = {
      "................", "................", ".............ooo", "############opPo",
      "#TTTTTTTTTToSsPo", "#tCCCCttttoYyso.", "#uuuuuuuuoYydo..", "########oYydo#..",
      "#ccccccoYydoc#..", "#cggggokydogc#..", "#cgwwwokKowgc#..", "#cgiiiloowwgc#..",
      "#cgwwwwwwwwgc#..", "#cggggggggggc#..", "#cccccccccccc#..", "##############..",
  };
  auto colour = [](char ch) -> Rgb {
    switch (ch) {
      case '#':
        return kFrame;
      case 'T':
        return kTitleTop;
      case 't':
        return Mix(kTitleTop, kTitleBottom, 0.5);
      case 'u':
        return kTitleBottom;
      case 'C':
        return kCaption;
      case 'c':
        return kClient;
      case 'g':
        return kFieldLine;
      case 'w':
        return kPaper;
      case 'i':
        return kInk;
      case 'o':
        return kPencilLine;
      case 'l':
        return kLead;
      case 'k':
        return kWoodLit;
      case 'K':
        return kWood;
      case 'Y':
        return kPaintLit;
      case 'y':
        return kPaint;
      case 'd':
        return kPaintShade;
      case 'S':
        return kMetalLit;
      case 's':
        return kMetal;
      case 'p':
        return kEraserLit;
      case 'P':
        return kEraser;
    }
    std::fprintf(stderr, "artgen: no colour for '%c' in the 16 px icon\n", ch);
    std::exit(1);
  };
  Image img(16, 16, 24, 0x000000);
  img.transparent.assign(16 * 16, 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      char ch = kArt[y][x];
      if (ch == '.') continue;
      FillRect(img, x, y, x, y, colour(ch));
    }
  return img;
}

// ---------------------------------------------------------------- checks

bool CheckGlyph(const char* name, const Image& img) {
  int faults = 0;
  auto fail = [&](const std::string& what) {
    if (++faults <= 5) std::fprintf(stderr, "artgen: %s: %s\n", name, what.c_str());
  };
  if (img.at(0, img.h - 1) != kWhite) fail("bottom-left pixel is not white");
  auto white = [&](int x, int y) {
    return x < 0 || y < 0 || x >= img.w || y >= img.h || img.at(x, y) == kWhite;
  };
  // White that cannot reach the border (4-connected) would be a hole in a shape.
  std::vector<std::uint8_t> ground(img.w * img.h, 0);
  std::vector<int> todo;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x)
      if ((x == 0 || y == 0 || x == img.w - 1 || y == img.h - 1) && img.at(x, y) == kWhite)
        ground[y * img.w + x] = 1, todo.push_back(y * img.w + x);
  while (!todo.empty()) {
    int i = todo.back(), x = i % img.w, y = i / img.w;
    todo.pop_back();
    for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
      if (nx < 0 || ny < 0 || nx >= img.w || ny >= img.h) continue;
      int j = ny * img.w + nx;
      if (!ground[j] && img.px[j] == kWhite) ground[j] = 1, todo.push_back(j);
    }
  }
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      std::uint32_t p = img.at(x, y);
      std::string at = " at " + std::to_string(x) + "," + std::to_string(y);
      if (p == kWhite) {
        if (!ground[y * img.w + x]) fail("white enclosed by a shape" + at);
        continue;
      }
      int lightness = Red(p) + Green(p) + Blue(p);
      if (lightness > 3 * 255 - 90) fail("near-white pixel" + at);
      bool touches = white(x - 1, y) || white(x + 1, y) || white(x, y - 1) || white(x, y + 1);
      if (touches && lightness > 3 * 170) fail("pale pixel against the white ground" + at);
    }
  }
  if (faults > 5) std::fprintf(stderr, "artgen: %s: %d faults in all\n", name, faults);
  return faults == 0;
}

}  // namespace artgen
