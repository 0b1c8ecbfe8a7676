// artgen's outputs as bytes: the BMP and ICO files (ui/art/), the C++ source
// behind ui/pictures.h made from them, and a plain PNG for the preview. Each
// returns the whole file; WriteFile puts it on disk.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geometry.h"

namespace artgen {

// A BITMAPINFOHEADER file at the image's own depth (24 or 32 bpp), bottom-up.
std::string Bmp(const Image& img);

// An icon file with an entry per image, in this order: a 24 bpp image and AND
// mask up to 64 px, and for 256 px a PNG with the mask as its alpha, as
// Windows icons carry their largest size.
std::string Ico(const std::vector<const Image*>& images);

// One picture in the sizes it is drawn in, smallest first.
struct PictureFamily {
  std::string name;  // RefreshGlyph: the arrays kRefreshGlyph32Pixels ..., RefreshGlyphs()
  std::vector<const Image*> sizes;
};

// pictures.cpp: each size's pixels (and mask) as arrays, and for each
// family the accessor declared in ui/pictures.h, its name with an "s".
std::string Source(const std::vector<PictureFamily>& families);

// A small PNG: 8-bit RGB, or RGBA with `alpha` when it is not empty; deflated
// with fixed codes and the repeats of flat pictures.
std::string Png(int w, int h, const std::vector<std::uint32_t>& px,
                const std::vector<std::uint8_t>& alpha = {});

// Writes `data` to `path`; says on stderr why not and returns false on failure.
bool WriteFile(const std::string& path, const std::string& data);

}  // namespace artgen
