// The arithmetic on what other clients put in X properties (frame extents,
// work areas): any 32-bit value can arrive there, so it is done in 64 bits
// and what cannot be true is taken as absent. No X type here, so it can be
// tested on its own.
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>

#include "forms/types.h"

namespace bq::fltk::x11 {

// Far beyond any screen, and far enough from INT_MAX that the placement's
// offsets cannot overflow.
constexpr std::int64_t kCoordinateLimit = 1 << 24;

inline int ClampCoordinate(std::int64_t v) {
  return static_cast<int>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

// Any 32-bit item, read signed or unsigned, fits; a sum of a few such stays
// far inside 64 bits.
inline std::int64_t Bounded(std::int64_t v) {
  constexpr std::int64_t kLimit = std::int64_t(1) << 33;
  return std::clamp(v, -kLimit, kLimit);
}

// The outer rectangle of a client window whose (0, 0) lies at (x, y) on the
// root, from its size, its border and the manager's _NET_FRAME_EXTENTS (left,
// right, top, bottom; null when missing). Extents that are negative or larger
// than the screen are nobody's frame and count as none.
inline TRect OuterRectFrom(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                           std::int64_t border, const long* extents, std::int64_t screen_width,
                           std::int64_t screen_height) {
  x = Bounded(x), y = Bounded(y), width = Bounded(width), height = Bounded(height);
  border = Bounded(border);
  std::int64_t left = 0, right = 0, top = 0, bottom = 0;
  if (extents) {
    const std::int64_t l = Bounded(extents[0]), r = Bounded(extents[1]), t = Bounded(extents[2]),
                       b = Bounded(extents[3]);
    const bool sane = l >= 0 && r >= 0 && t >= 0 && b >= 0 && l <= screen_width &&
                      r <= screen_width && t <= screen_height && b <= screen_height;
    if (sane) left = l, right = r, top = t, bottom = b;
  }
  return TRect{ClampCoordinate(x - border - left), ClampCoordinate(y - border - top),
               ClampCoordinate(x + width + border + right),
               ClampCoordinate(y + height + border + bottom)};
}

// `screen` less what panels reserve: the part of `screen` inside the area
// (x, y, width, height) of _NET_WORKAREA; `screen` itself when they do not
// overlap (a work area on another monitor says nothing about this one).
inline TRect WorkAreaWithin(const TRect& screen, std::int64_t x, std::int64_t y, std::int64_t width,
                            std::int64_t height) {
  x = Bounded(x), y = Bounded(y), width = Bounded(width), height = Bounded(height);
  const std::int64_t left = std::max<std::int64_t>(screen.Left, x);
  const std::int64_t top = std::max<std::int64_t>(screen.Top, y);
  const std::int64_t right = std::min<std::int64_t>(screen.Right, x + width);
  const std::int64_t bottom = std::min<std::int64_t>(screen.Bottom, y + height);
  if (right <= left || bottom <= top) return screen;
  return TRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
               static_cast<int>(bottom)};
}

}  // namespace bq::fltk::x11
