// The button glyphs and the application icon, each in the sizes drawn for it.
// Their pixels are drawn by tools/artgen into the BMP and ICO files of ui/art/
// (`make art`). The Windows program holds those files as its resources, read
// by backends/win32; the others get arrays the build makes from the same files
// (pictures.cpp in the build tree). Each program holds them once.
#pragma once
#include "forms/picture.h"

namespace bq::ui {

// One picture in the sizes it is drawn in, smallest first.
struct PictureSizes {
  const Picture* sizes = nullptr;
  int count = 0;
};

// The glyphs at 1x, 1.5x and 2x: 32, 48 and 64 pixels square, for 96, 144
// and 192 ppi, each drawn from the same geometry.
PictureSizes RefreshGlyphs();  // 32 bpp
PictureSizes ConfirmGlyphs();  // 24 bpp
// 16, 20, 24, 32, 40, 48 and 64 pixels, 24 bpp with a mask. Not in the
// Windows program: its window class loads the icon resource itself.
PictureSizes AppIcons();

// The size for a screen of `ppi` of a picture designed `designed` pixels wide
// at 96 ppi: the one nearest to that width scaled, the smaller of two as near
// (the larger would not fit what it was designed for). An empty picture when
// there is none.
const Picture& NearestSize(PictureSizes pictures, int designed, int ppi);

}  // namespace bq::ui
