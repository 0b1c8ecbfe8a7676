// The button glyphs and the application icon. Their pixels come from
// tools/artgen: as arrays in ui/art/pictures.cpp (generated; run `make art`,
// do not edit by hand), or in the Windows program as its bitmap resources,
// read by backends/win32 instead of the arrays. Each program holds them once.
#pragma once
#include "forms/picture.h"

namespace bq::ui {

const Picture& RefreshGlyph();  // 32 x 32, 32 bpp
const Picture& ConfirmGlyph();  // 32 x 32, 24 bpp
const Picture& AppIcon16();     // 16 x 16, 24 bpp
const Picture& AppIcon32();     // 32 x 32, 24 bpp

}  // namespace bq::ui
