// artgen's drawing primitives: colours, plane vectors, signed distance fields
// and the image they are stamped into with 8x8 supersampling. Everything is
// plain double arithmetic in ISO C++, so every compiler draws the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace artgen {

// ---------------------------------------------------------------- colours

struct Rgb {
  int r, g, b;
};

constexpr std::uint32_t kWhite = 0xFFFFFF;

std::uint32_t Pack(Rgb c);
int Red(std::uint32_t p);
int Green(std::uint32_t p);
int Blue(std::uint32_t p);
Rgb Mix(Rgb a, Rgb b, double t);

// ---------------------------------------------------------------- geometry

struct Vec {
  double x, y;
};

Vec operator+(Vec a, Vec b);
Vec operator-(Vec a, Vec b);
Vec operator*(Vec a, double s);
double Dot(Vec a, Vec b);
double Length(Vec a);
Vec Normalized(Vec a);
Vec Perp(Vec a);

// Point on a circle; angles in degrees, counter-clockwise as seen on screen
// (y grows downwards, so the y term is negated).
Vec OnCircle(Vec c, double r, double degrees);

// Signed distance, in pixels, to a simple polygon (negative inside).
double SdPolygon(const std::vector<Vec>& v, Vec p);

// Signed distance to a stroke of half width `hw` along segment a-b, with
// square ends extended by `ext` beyond the end points and corners rounded by
// `round`.
double SdStroke(Vec a, Vec b, double hw, double ext, double round, Vec p);

// ---------------------------------------------------------------- images

// A picture is designed in design pixels and drawn `scale` image pixels to
// each: the same geometry gives every size, no pixel is stretched.
struct Image {
  int w = 0, h = 0;
  int bpp = 24;
  double scale = 1;                       // image pixels per design pixel
  std::vector<std::uint32_t> px;          // top row first, 0x00RRGGBB
  std::vector<std::uint8_t> transparent;  // icons only: 1 = transparent

  Image(int width, int height, int bits, std::uint32_t ground, double pixels_per_unit = 1)
      : w(width), h(height), bpp(bits), scale(pixels_per_unit), px(width * height, ground) {}
  std::uint32_t& at(int x, int y) { return px[y * w + x]; }
  std::uint32_t at(int x, int y) const { return px[y * w + x]; }
};

using Field = std::function<double(Vec)>;  // signed distance, negative inside
using Paint = std::function<Rgb(Vec)>;     // fill colour at a point

// Draws one shape, its field and fill in design pixels, at the image's scale:
// every pixel at least half covered belongs to it; those with a pixel outside
// the shape within the outline's width form a crisp outline, the rest take
// the fill, blended towards the outline within `inset` design px of the edge.
// The outline is 1 px up to twice the design size, then the scale in whole
// pixels; at 1 px, a pixel is outline when a 4-neighbour is outside. The shape
// never blends into what lies below it, so no pale fringe can appear.
void Stamp(Image& img, const Field& field, const Paint& fill, Rgb outline, double inset = 1.0);

// A fill that runs from `top` at y0 to `bottom` at y1.
Paint Vertical(Rgb top, Rgb bottom, double y0, double y1);

}  // namespace artgen
