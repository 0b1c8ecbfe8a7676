// artgen: draws Brimquell's button glyphs and application icon from plain
// geometry and writes them as BMP/ICO (for the Windows resource compiler) and
// as C++ source (ui/art/pictures.cpp, for every backend).
//
//   artgen OUTDIR              writes refresh.bmp confirm.bmp brimquell.ico pictures.cpp
//   artgen --preview OUT.png   writes an enlarged preview sheet (OUTDIR may follow)
//
// Standard library only, no clocks, no randomness: the output is a pure
// function of this file, so regenerating must reproduce the committed bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------- colours

struct Rgb {
  int r, g, b;
};

constexpr std::uint32_t kWhite = 0xFFFFFF;

std::uint32_t Pack(Rgb c) {
  auto ch = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
  return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

int Red(std::uint32_t p) {
  return static_cast<int>((p >> 16) & 0xFF);
}
int Green(std::uint32_t p) {
  return static_cast<int>((p >> 8) & 0xFF);
}
int Blue(std::uint32_t p) {
  return static_cast<int>(p & 0xFF);
}

Rgb Mix(Rgb a, Rgb b, double t) {
  auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// ---------------------------------------------------------------- geometry

struct Vec {
  double x, y;
};

Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y};
}
Vec operator*(Vec a, double s) {
  return {a.x * s, a.y * s};
}
double Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y;
}
double Length(Vec a) {
  return std::sqrt(Dot(a, a));
}
Vec Normalized(Vec a) {
  return a * (1.0 / Length(a));
}
Vec Perp(Vec a) {
  return {-a.y, a.x};
}

constexpr double kPi = 3.14159265358979323846;
double Rad(double degrees) {
  return degrees * kPi / 180.0;
}

// Point on a circle; angles in degrees, counter-clockwise as seen on screen
// (y grows downwards, so the y term is negated).
Vec OnCircle(Vec c, double r, double degrees) {
  return {c.x + r * std::cos(Rad(degrees)), c.y - r * std::sin(Rad(degrees))};
}

// Signed distance, in pixels, to a simple polygon (negative inside).
double SdPolygon(const std::vector<Vec>& v, Vec p) {
  double d = Dot(p - v[0], p - v[0]);
  bool inside = false;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    Vec e = v[j] - v[i];
    Vec w = p - v[i];
    double t = std::clamp(Dot(w, e) / Dot(e, e), 0.0, 1.0);
    Vec q = w - e * t;
    d = std::min(d, Dot(q, q));
    bool a = p.y >= v[i].y, b = p.y<v[j].y, c = e.x * w.y> e.y * w.x;
    if ((a && b && c) || (!a && !b && !c)) inside = !inside;
  }
  return (inside ? -1.0 : 1.0) * std::sqrt(d);
}

// Signed distance to a stroke of half width `hw` along segment a-b, with
// square ends extended by `ext` beyond the end points and corners rounded by
// `round`.
double SdStroke(Vec a, Vec b, double hw, double ext, double round, Vec p) {
  Vec dir = Normalized(b - a);
  Vec n = Perp(dir);
  Vec mid = (a + b) * 0.5;
  double half_len = Length(b - a) * 0.5 + ext;
  Vec q{std::abs(Dot(p - mid, dir)) - (half_len - round), std::abs(Dot(p - mid, n)) - (hw - round)};
  Vec qo{std::max(q.x, 0.0), std::max(q.y, 0.0)};
  return Length(qo) + std::min(std::max(q.x, q.y), 0.0) - round;
}

// ---------------------------------------------------------------- images

struct Image {
  int w = 0, h = 0;
  int bpp = 24;
  std::vector<std::uint32_t> px;          // top row first, 0x00RRGGBB
  std::vector<std::uint8_t> transparent;  // icons only: 1 = transparent

  Image(int width, int height, int bits, std::uint32_t ground)
      : w(width), h(height), bpp(bits), px(width * height, ground) {}
  std::uint32_t& at(int x, int y) { return px[y * w + x]; }
  std::uint32_t at(int x, int y) const { return px[y * w + x]; }
};

using Field = std::function<double(Vec)>;  // signed distance, negative inside
using Paint = std::function<Rgb(Vec)>;     // fill colour at a point

constexpr int kSamples = 8;  // per axis

// Draws one shape: every pixel at least half covered belongs to it; those
// with a 4-neighbour outside the shape form a crisp 1 px outline, the rest
// take the fill, blended towards the outline within `inset` px of the edge. The shape
// never blends into what lies below it, so no pale fringe can appear.
void Stamp(Image& img, const Field& field, const Paint& fill, Rgb outline, double inset = 1.0) {
  std::vector<std::uint8_t> member(img.w * img.h, 0);
  std::vector<Rgb> inner(img.w * img.h, outline);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      int covered = 0;
      double r = 0, g = 0, b = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Vec p{x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples};
          double d = field(p);
          if (d < 0) ++covered;
          Rgb c = d < -inset ? fill(p) : outline;
          r += c.r;
          g += c.g;
          b += c.b;
        }
      }
      constexpr int kAll = kSamples * kSamples;
      member[y * img.w + x] = covered * 2 >= kAll;
      inner[y * img.w + x] = {static_cast<int>(std::lround(r / kAll)),
                              static_cast<int>(std::lround(g / kAll)),
                              static_cast<int>(std::lround(b / kAll))};
    }
  }
  auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < img.w && y < img.h && member[y * img.w + x];
  };
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      if (!in(x, y)) continue;
      bool edge = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
      img.at(x, y) = Pack(edge ? outline : inner[y * img.w + x]);
      if (!img.transparent.empty()) img.transparent[y * img.w + x] = 0;
    }
  }
}

Paint Vertical(Rgb top, Rgb bottom, double y0, double y1) {
  return [=](Vec p) { return Mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.0, 1.0)); };
}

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

Image RefreshGlyph() {
  Image img(32, 32, 32, kWhite);
  const Vec c{16, 16};
  ArrowArc top{c, 9.6, 2.7, 208, 84, 6.2, 40, 0.8};
  ArrowArc bottom{c, 9.6, 2.7, 28, -96, 6.2, 40, 0.8};
  Stamp(img, top, Vertical(kOrangeLight, kOrangeDeep, 3, 17), kOrangeLine);
  Stamp(img, bottom, Vertical(kGreenLight, kGreenDeep, 15, 29), kGreenLine);
  return img;
}

Image ConfirmGlyph() {
  Image img(32, 32, 24, kWhite);
  const double hw = 3.1;
  const Vec a{6.5, 16.5}, corner{12.5, 22.5}, b{25.5, 9.5};
  Field check = [=](Vec p) {
    return std::min(SdStroke(a, corner, hw, hw, 1.2, p), SdStroke(corner, b, hw, hw, 1.2, p));
  };
  Stamp(img, check, Vertical(kGreenLight, kGreenDeep, 6, 27), kGreenLine);
  return img;
}

// ---------------------------------------------------------------- icon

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

Image AppIcon32() {
  Image img(32, 32, 24, 0x000000);
  img.transparent.assign(32 * 32, 1);
  // Window: frame, title bar with a caption, client area.
  FillRect(img, 0, 3, 28, 29, kFrame);
  for (int y = 4; y <= 10; ++y)
    FillRect(img, 1, y, 27, y, Mix(kTitleTop, kTitleBottom, (y - 4) / 6.0));
  FillRect(img, 3, 7, 11, 7, kCaption);
  FillRect(img, 1, 11, 27, 11, kFrame);
  FillRect(img, 1, 12, 27, 28, kClient);
  // A label line, then the input box being written into.
  FillRect(img, 4, 15, 13, 15, kLabel);
  FillRect(img, 3, 18, 25, 25, kFieldLine);
  FillRect(img, 4, 19, 24, 24, {255, 255, 255});
  FillRect(img, 5, 22, 9, 22, kInk);
  FillRect(img, 11, 22, 13, 22, kInk);
  DrawPencil(img, {14.6, 23.4}, {1, -1}, 20, 2.9);
  return img;
}

// The 16 px icon is placed by hand: at that size every pixel is a decision.
// Same window and pencil as the 32 px one, with the pencil's end poking out
// above the window's top right corner.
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

// The look rules the glyphs must keep, as the buttons show them on the blue
// bar with exact white made transparent: white ground at the bottom left, no
// white inside a shape, nothing near white, and only dark outline pixels
// against the ground. A failure stops generation.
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

// ---------------------------------------------------------------- writers

class Bytes {
 public:
  void u8(unsigned v) { data_.push_back(static_cast<char>(v & 0xFF)); }
  void u16(unsigned v) { u8(v), u8(v >> 8); }
  void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void be32(std::uint32_t v) { u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v); }
  void raw(const std::string& s) { data_ += s; }
  void pad4() {
    while (data_.size() % 4) u8(0);
  }
  std::size_t size() const { return data_.size(); }
  const std::string& str() const { return data_; }

 private:
  std::string data_;
};

void InfoHeader(Bytes& out, int w, int h, int bpp, std::uint32_t image_size) {
  out.u32(40);
  out.u32(static_cast<std::uint32_t>(w));
  out.u32(static_cast<std::uint32_t>(h));
  out.u16(1);
  out.u16(static_cast<unsigned>(bpp));
  out.u32(0);  // BI_RGB
  out.u32(image_size);
  out.u32(2835);  // 72 dpi
  out.u32(2835);
  out.u32(0);
  out.u32(0);
}

// Colour rows bottom-up, BGR (and a zero byte at 32 bpp), each padded to 4.
std::string ColourRows(const Image& img) {
  Bytes rows;
  for (int y = img.h - 1; y >= 0; --y) {
    for (int x = 0; x < img.w; ++x) {
      std::uint32_t p = img.at(x, y);
      rows.u8(Blue(p)), rows.u8(Green(p)), rows.u8(Red(p));
      if (img.bpp == 32) rows.u8(0);
    }
    rows.pad4();
  }
  return rows.str();
}

std::string Bmp(const Image& img) {
  std::string rows = ColourRows(img);
  Bytes out;
  out.raw("BM");
  out.u32(static_cast<std::uint32_t>(14 + 40 + rows.size()));
  out.u32(0);
  out.u32(14 + 40);
  InfoHeader(out, img.w, img.h, img.bpp, static_cast<std::uint32_t>(rows.size()));
  out.raw(rows);
  return out.str();
}

std::string IconImage(const Image& img) {
  std::string xor_rows = ColourRows(img);
  Bytes and_rows;
  for (int y = img.h - 1; y >= 0; --y) {
    for (int x = 0; x < img.w; x += 8) {
      unsigned bits = 0;
      for (int i = 0; i < 8; ++i)
        if (x + i < img.w && img.transparent[y * img.w + x + i]) bits |= 0x80u >> i;
      and_rows.u8(bits);
    }
    and_rows.pad4();
  }
  Bytes out;
  InfoHeader(out, img.w, img.h * 2, 24,
             static_cast<std::uint32_t>(xor_rows.size() + and_rows.size()));
  out.raw(xor_rows);
  out.raw(and_rows.str());
  return out.str();
}

std::string Ico(const std::vector<const Image*>& images) {
  std::vector<std::string> blobs;
  for (const Image* img : images) blobs.push_back(IconImage(*img));
  Bytes out;
  out.u16(0);
  out.u16(1);  // icon
  out.u16(static_cast<unsigned>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    out.u8(static_cast<unsigned>(images[i]->w));
    out.u8(static_cast<unsigned>(images[i]->h));
    out.u8(0);  // no palette
    out.u8(0);
    out.u16(1);   // planes
    out.u16(24);  // bits per pixel
    out.u32(static_cast<std::uint32_t>(blobs[i].size()));
    out.u32(offset);
    offset += static_cast<std::uint32_t>(blobs[i].size());
  }
  for (const std::string& b : blobs) out.raw(b);
  return out.str();
}

std::string Source(const std::vector<std::pair<std::string, const Image*>>& pictures) {
  std::ostringstream s;
  s << "// Generated by tools/artgen/artgen.cpp: do not edit, run `make art` instead.\n"
       "#include \"ui/pictures.h\"\n\n"
       "// clang-format off\n"
       "namespace bq::ui {\n"
       "namespace {\n";
  char buf[16];
  for (const auto& [name, img] : pictures) {
    s << "\nconst std::uint32_t k" << name << "Pixels[" << img->w << " * " << img->h << "] = {\n";
    for (std::size_t i = 0; i < img->px.size(); ++i) {
      std::snprintf(buf, sizeof buf, "0x%08X,", static_cast<unsigned>(img->px[i]));
      s << (i % 8 == 0 ? "    " : " ") << buf << (i % 8 == 7 ? "\n" : "");
    }
    s << "};\n";
    if (!img->transparent.empty()) {
      s << "\nconst std::uint8_t k" << name << "Mask[" << img->w << " * " << img->h << "] = {\n";
      for (int y = 0; y < img->h; ++y) {
        s << "    ";
        for (int x = 0; x < img->w; ++x)
          s << static_cast<int>(img->transparent[y * img->w + x])
            << (x + 1 < img->w ? ", " : ",\n");
      }
      s << "};\n";
    }
  }
  s << "\n}  // namespace\n";
  for (const auto& [name, img] : pictures) {
    s << "\nconst Picture& " << name << "() {\n"
      << "  static const Picture picture{" << img->w << ", " << img->h << ", " << img->bpp << ", k"
      << name << "Pixels, " << (img->transparent.empty() ? "nullptr" : "k" + name + "Mask")
      << "};\n"
      << "  return picture;\n"
      << "}\n";
  }
  s << "\n}  // namespace bq::ui\n"
       "// clang-format on\n";
  return s.str();
}

// A minimal PNG: 8-bit RGB, zlib stored blocks (no compression needed).
std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : data) {
    crc ^= ch;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string Png(int w, int h, const std::vector<std::uint32_t>& px) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += '\0';
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = px[y * w + x];
      raw += static_cast<char>(Red(p)), raw += static_cast<char>(Green(p)),
          raw += static_cast<char>(Blue(p));
    }
  }
  Bytes z;
  z.u8(0x78), z.u8(0x01);
  std::size_t pos = 0;
  do {
    std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    z.u8(pos + n == raw.size() ? 1 : 0);
    z.u16(static_cast<unsigned>(n));
    z.u16(static_cast<unsigned>(~n & 0xFFFF));
    z.raw(raw.substr(pos, n));
    pos += n;
  } while (pos < raw.size());
  std::uint32_t a = 1, b = 0;
  for (unsigned char ch : raw) a = (a + ch) % 65521, b = (b + a) % 65521;
  z.be32((b << 16) | a);

  Bytes out;
  out.raw("\x89PNG\r\n\x1a\n");
  auto chunk = [&out](const std::string& type, const std::string& data) {
    out.be32(static_cast<std::uint32_t>(data.size()));
    out.raw(type + data);
    out.be32(Crc32(type + data));
  };
  Bytes ihdr;
  ihdr.be32(static_cast<std::uint32_t>(w)), ihdr.be32(static_cast<std::uint32_t>(h));
  ihdr.u8(8), ihdr.u8(2), ihdr.u8(0), ihdr.u8(0), ihdr.u8(0);
  chunk("IHDR", ihdr.str());
  chunk("IDAT", z.str());
  chunk("IEND", "");
  return out.str();
}

// ---------------------------------------------------------------- preview

// Rows: enlarged 8x on white, then on the blue button bar with the glyphs'
// white (and the icons' masked pixels) shown through; then 1:1 and 2x on the
// bar and on white, to judge the pictures at the size they are used.
std::string Preview(const std::vector<const Image*>& images) {
  const std::uint32_t bar = Pack({91, 123, 178}), sheet = 0xD8D8D8;
  const int gap = 16;
  int width = gap, big_h = 0;
  for (const Image* img : images) width += img->w * 8 + gap, big_h = std::max(big_h, img->h * 8);
  int small_h = 32 * 2 + 2 * gap;
  int height = gap + 2 * (big_h + gap) + small_h + gap;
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
      area(x - 4, y - 4, img->w * 8 + 8, big_h + 8, ground);
      draw(*img, x, y, 8, ground, pass == 1);
      x += img->w * 8 + gap;
    }
    y += big_h + gap;
  }
  // Small sizes: a blue strip and a white strip.
  for (int pass = 0; pass < 2; ++pass) {
    std::uint32_t ground = pass == 0 ? bar : kWhite;
    int x0 = gap + pass * (width / 2);
    area(x0, y, width / 2 - 2 * gap, small_h, ground);
    int x = x0 + gap;
    for (int scale = 1; scale <= 2; ++scale)
      for (const Image* img : images) {
        draw(*img, x, y + gap, scale, ground, true);
        x += img->w * scale + 8;
      }
  }
  return Png(width, height, px);
}

// ---------------------------------------------------------------- main

bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!f) std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  std::string preview, outdir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--preview" && i + 1 < argc) {
      preview = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && outdir.empty()) {
      outdir = arg;
    } else {
      outdir.clear(), preview.clear();
      break;
    }
  }
  if (outdir.empty() && preview.empty()) {
    std::fprintf(stderr, "usage: artgen OUTDIR | artgen --preview OUT.png [OUTDIR]\n");
    return 2;
  }

  const Image refresh = RefreshGlyph();
  const Image confirm = ConfirmGlyph();
  const Image icon16 = AppIcon16();
  const Image icon32 = AppIcon32();
  bool ok = CheckGlyph("refresh", refresh);
  ok = CheckGlyph("confirm", confirm) && ok;  // report both

  if (!preview.empty())
    ok = WriteFile(preview, Preview({&refresh, &confirm, &icon16, &icon32})) && ok;
  if (!ok) return 1;
  if (!outdir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(outdir, error);  // a failure shows when writing
    const std::string dir = outdir + "/";
    ok = WriteFile(dir + "refresh.bmp", Bmp(refresh)) &&
         WriteFile(dir + "confirm.bmp", Bmp(confirm)) &&
         WriteFile(dir + "brimquell.ico", Ico({&icon16, &icon32})) &&
         WriteFile(dir + "pictures.cpp", Source({{"RefreshGlyph", &refresh},
                                                 {"ConfirmGlyph", &confirm},
                                                 {"AppIcon16", &icon16},
                                                 {"AppIcon32", &icon32}}));
  }
  return ok ? 0 : 1;
}
