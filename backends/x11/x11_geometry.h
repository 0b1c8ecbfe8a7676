// The arithmetic on what other clients put in X properties (frame extents,
// work areas): any 32-bit value can arrive there, so it is done in 64 bits
// and what cannot be true is taken as absent. No X type here, so it can be
// tested on its own.
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>

#include "forms/types.h"

namespace bq::x11 {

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

// A window as X reports it: (x, y) is where its (0, 0), inside its border,
// lies on the root.
struct WindowBox {
  std::int64_t x = 0, y = 0, width = 0, height = 0, border = 0;
};

// The outer rectangle of a client window from the manager's
// _NET_FRAME_EXTENTS on it (left, right, top, bottom; null when missing or
// not to be trusted) and `frame`, its top-level ancestor (the window that is
// a child of the root: the manager's frame, or the client itself when nothing
// reparented it). The extents widen the client; without them the frame is
// the outer rectangle, wherever the client sits inside it. Extents that are
// negative or larger than the screen are nobody's frame and count as none.
inline TRect OuterRectFrom(const WindowBox& client, const long* extents, const WindowBox& frame,
                           std::int64_t screen_width, std::int64_t screen_height) {
  const auto outer = [](const WindowBox& w, std::int64_t left, std::int64_t right, std::int64_t top,
                        std::int64_t bottom) {
    const std::int64_t x = Bounded(w.x), y = Bounded(w.y), border = Bounded(w.border);
    return TRect{ClampCoordinate(x - border - left), ClampCoordinate(y - border - top),
                 ClampCoordinate(x + Bounded(w.width) + border + right),
                 ClampCoordinate(y + Bounded(w.height) + border + bottom)};
  };
  if (extents) {
    const std::int64_t l = Bounded(extents[0]), r = Bounded(extents[1]), t = Bounded(extents[2]),
                       b = Bounded(extents[3]);
    const bool sane = l >= 0 && r >= 0 && t >= 0 && b >= 0 && l <= screen_width &&
                      r <= screen_width && t <= screen_height && b <= screen_height;
    if (sane) return outer(client, l, r, t, b);
  }
  return outer(frame, 0, 0, 0, 0);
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

}  // namespace bq::x11
