// The boxes drawn in the classic raised and sunken look (the error box's
// button, the menu's frame): the same edges FLTK's default scheme draws, so
// the Linux program keeps its look.
#pragma once
#include "backends/x11/x11_draw.h"

namespace bq::x11 {

// The grey of the boxes' ground.
inline constexpr Rgb kBoxGround = 0xC0C0C0;

// A raised box filled with `ground`.
void UpBox(Surface& s, const TRect& r, Rgb ground);
// A sunken one (a button held down).
void DownBox(Surface& s, const TRect& r, Rgb ground);

}  // namespace bq::x11
