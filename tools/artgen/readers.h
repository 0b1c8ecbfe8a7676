// The reverse of writers.h for the files the Windows resources hold: the
// committed BMP and ICO files read back into images, so that the other
// programs' arrays (pictures.cpp) are made from the very same pixels.
#pragma once

#include <string>
#include <vector>

#include "geometry.h"

namespace artgen {

// A BMP file as Bmp() writes it: BITMAPINFOHEADER, 24 or 32 bpp, uncompressed,
// bottom-up. Says on stderr what is wrong with it (naming `name`) and returns
// false for anything else.
bool ReadBmp(const std::string& data, const std::string& name, std::vector<Image>& out);

// The images of an ICO file up to `largest` pixels (24 bpp with an AND mask,
// as Ico() writes them); larger entries are skipped. Same errors as ReadBmp.
bool ReadIco(const std::string& data, const std::string& name, int largest,
             std::vector<Image>& out);

// The whole of a file; says on stderr why not and returns false on failure.
bool ReadFile(const std::string& path, std::string& data);

}  // namespace artgen
