// artgen --preview: the pictures on one PNG sheet for looking at them.
#pragma once

#include <string>
#include <vector>

#include "geometry.h"

namespace artgen {

// Rows: the pictures up to 64 px enlarged 8x on white, then on the blue
// button bar with the glyphs' white (and the icons' masked pixels) shown
// through; then every picture 1:1 and those 2x, on the bar and on white, to
// judge them at the size they are used. Returns the PNG file.
std::string Preview(const std::vector<const Image*>& images);

}  // namespace artgen
