// artgen's drawing primitives (see geometry.h): the distance fields and the
// supersampled stamp that turns a field into pixels.
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace artgen {

// ---------------------------------------------------------------- colours

std::uint32_t Pack(Rgb c) {
  // Clamping keeps an out-of-range channel from spilling into its neighbour's bits once shifted.
  auto ch = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
  return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

int Red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int Green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

// `t` is not clamped here, so callers keep it within 0 to 1. Halves round away from zero: 255 to
// 236 at 0.5 is 245.5, giving 246.
Rgb Mix(Rgb a, Rgb b, double t) {
  auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// ---------------------------------------------------------------- geometry

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Length(Vec a) { return std::sqrt(Dot(a, a)); }
// A zero vector would divide by zero, so the argument needs some length.
Vec Normalized(Vec a) { return a * (1.0 / Length(a)); }
Vec Perp(Vec a) { return {-a.y, a.x}; }

namespace {

constexpr double kPi = 3.14159265358979323846;
double Rad(double degrees) { return degrees * kPi / 180.0; }

}  // namespace

Vec OnCircle(Vec c, double r, double degrees) {
  return {c.x + r * std::cos(Rad(degrees)), c.y - r * std::sin(Rad(degrees))};
}

// Keeps the smallest squared distance to an edge, taking one root at the end, while crossing
// parity gives the sign; either winding works. Needs at least one vertex, and no two neighbouring
// vertices may coincide.
double SdPolygon(const std::vector<Vec>& v, Vec p) {
  double d = Dot(p - v[0], p - v[0]);
  bool inside = false;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    Vec e = v[j] - v[i];
    Vec w = p - v[i];
    double t = std::clamp(Dot(w, e) / Dot(e, e), 0.0, 1.0);
    Vec q = w - e * t;
    d = std::min(d, Dot(q, q));
    // The half-open test (>= on one end, < on the other) counts a vertex level with `p` once, not
    // twice, where the outline passes through it.
    bool a = p.y >= v[i].y, b = p.y<v[j].y, c = e.x * w.y> e.y * w.x;
    if ((a && b && c) || (!a && !b && !c)) inside = !inside;
  }
  return (inside ? -1.0 : 1.0) * std::sqrt(d);
}

double SdStroke(Vec a, Vec b, double hw, double ext, double round, Vec p) {
  Vec dir = Normalized(b - a);
  Vec n = Perp(dir);
  Vec mid = (a + b) * 0.5;
  double half_len = Length(b - a) * 0.5 + ext;
  // Absolute values fold the stroke onto one quadrant around its middle, measured against a box
  // shrunk by `round`; subtracting `round` at the end grows it back with rounded corners.
  Vec q{std::abs(Dot(p - mid, dir)) - (half_len - round), std::abs(Dot(p - mid, n)) - (hw - round)};
  Vec qo{std::max(q.x, 0.0), std::max(q.y, 0.0)};
  return Length(qo) + std::min(std::max(q.x, q.y), 0.0) - round;
}

// ---------------------------------------------------------------- images

namespace {
constexpr int kSamples = 8;  // per axis
}  // namespace

void Stamp(Image& img, const Field& field, const Paint& fill, Rgb outline, double inset) {
  const double unit = 1.0 / img.scale;  // design pixels per image pixel
  // Scale 1.5 gives 1, 2 gives 2, and 0.625 is raised to 1. The small addend guards against a
  // whole scale landing just below its integer.
  const int line = std::max(1, static_cast<int>(std::floor(img.scale + 1e-9)));
  std::vector<std::uint8_t> member(img.w * img.h, 0);
  std::vector<Rgb> inner(img.w * img.h, outline);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      int covered = 0;
      double r = 0, g = 0, b = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Vec p = Vec{x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples} * unit;
          double d = field(p);
          if (d < 0) ++covered;
          // Samples outside the shape count as outline colour, so the average never picks up the
          // ground.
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
  // Beyond the image counts as outside, so a shape cut by the border is outlined there too.
  auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < img.w && y < img.h && member[y * img.w + x];
  };
  // A second pass, because the edge test reads membership of pixels below and to the right.
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      if (!in(x, y)) continue;
      // Outside within `line` steps (a diamond): at 1, the four neighbours.
      bool edge = false;
      for (int dy = -line; dy <= line && !edge; ++dy)
        for (int dx = std::abs(dy) - line; dx <= line - std::abs(dy) && !edge; ++dx)
          edge = !in(x + dx, y + dy);
      img.at(x, y) = Pack(edge ? outline : inner[y * img.w + x]);
      if (!img.transparent.empty()) img.transparent[y * img.w + x] = 0;
    }
  }
}

// y0 and y1 must differ. From 3 to 17, a point at y = 10 gets an even mix.
Paint Vertical(Rgb top, Rgb bottom, double y0, double y1) {
  return [=](Vec p) { return Mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.0, 1.0)); };
}

}  // namespace artgen
