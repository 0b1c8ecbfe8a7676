// The pictures artgen makes: the two button glyphs (white ground, which the
// button makes transparent) at 1x, 1.5x and 2x, the application icon in every
// size a desktop asks for (with a transparency mask), and the look rules the
// glyphs are held to.
#pragma once

#include "geometry.h"

namespace artgen {

// The glyphs are designed on 32 x 32 and drawn at `scale` times that size.
Image RefreshGlyph(double scale);  // 32 bpp: two arrows round a circle
Image ConfirmGlyph(double scale);  // 24 bpp: a check mark
// From 20 px up: a window, its title bar, a pencil writing into an input box,
// designed on 32 x 32 and drawn at `size`.
Image AppIcon(int size);
// The 16 px icon is placed by hand: at that size every pixel is a decision.
// Same window and pencil as the 32 px one, with the pencil's end poking out
// above the window's top right corner.
Image AppIcon16();

// The look rules the glyphs must keep, as the buttons show them on the blue
// bar with exact white made transparent: white ground at the bottom left, no
// white inside a shape, nothing near white, and only dark outline pixels
// against the ground. Reports each fault on stderr under `name`; false when
// there was one, and then nothing may be written.
bool CheckGlyph(const char* name, const Image& img);

}  // namespace artgen
