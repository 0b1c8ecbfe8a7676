// artgen --preview: the pictures on one PNG sheet for looking at them.
#pragma once

#include <string>
#include <vector>

#include "geometry.h"

namespace artgen {

// Rows: enlarged 8x on white, then on the blue button bar with the glyphs'
// white (and the icons' masked pixels) shown through; then 1:1 and 2x on the
// bar and on white, to judge the pictures at the size they are used. Returns
// the PNG file.
std::string Preview(const std::vector<const Image*>& images);

}  // namespace artgen
