// artgen's outputs as bytes: the BMP and ICO files for the Windows resource
// compiler, the C++ source behind ui/pictures.h, and a plain PNG for the
// preview. Each returns the whole file; WriteFile puts it on disk.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geometry.h"

namespace artgen {

// A BITMAPINFOHEADER file at the image's own depth (24 or 32 bpp), bottom-up.
std::string Bmp(const Image& img);

// An icon file with one 24 bpp image and AND mask per entry, in this order.
std::string Ico(const std::vector<const Image*>& images);

// ui/art/pictures.cpp: each picture's pixels (and mask) as arrays, and the
// accessor of that name declared in ui/pictures.h.
std::string Source(const std::vector<std::pair<std::string, const Image*>>& pictures);

// A minimal PNG: 8-bit RGB, zlib stored blocks (no compression needed).
std::string Png(int w, int h, const std::vector<std::uint32_t>& px);

// Writes `data` to `path`; says on stderr why not and returns false on failure.
bool WriteFile(const std::string& path, const std::string& data);

}  // namespace artgen
