// artgen's file readers (see readers.h). Only the layouts writers.cpp makes
// are accepted: anything else is a file nobody regenerated with artgen, and
// is named rather than guessed at.
#include "readers.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace artgen {

namespace {

// Turns BMP and ICO bytes back into images and refuses any other layout. ReadBmp and ReadIco wrap
// the bytes in a Reader, check their own headers and hand the bitmap inside to ReadDib for the
// colours; ReadIco then adds the mask. Reader's number getters are little-endian and do not check
// bounds, so Has must cover a range before it is read. A Reader holds references, so the data and
// name must outlive it.
class Reader {
 public:
  Reader(const std::string& data, const std::string& name) : data_(data), name_(name) {}

  // Subtracting from the size, rather than adding at and n, keeps a huge offset from wrapping
  // round and passing.
  bool Has(std::size_t at, std::size_t n) const { return at <= data_.size() && n <= data_.size() - at; }
  unsigned u8(std::size_t at) const { return static_cast<unsigned char>(data_[at]); }
  unsigned u16(std::size_t at) const { return u8(at) | u8(at + 1) << 8; }
  std::uint32_t u32(std::size_t at) const {
    return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
  }
  bool Fail(const char* what) const {
    std::fprintf(stderr, "artgen: %s: %s\n", name_.c_str(), what);
    return false;
  }
  std::size_t size() const { return data_.size(); }

 private:
  const std::string& data_;
  const std::string& name_;
};

// Bytes in a row, rounded up to a multiple of 4: 5 pixels at 24 bpp take 15 bytes, stored as 16.
std::size_t Stride(int w, int bpp) { return (static_cast<std::size_t>(w) * bpp / 8 + 3) / 4 * 4; }

// The colour rows of a DIB at `at` (its BITMAPINFOHEADER), bottom-up. An icon's
// height field counts its mask's rows too.
bool ReadDib(const Reader& r, std::size_t at, bool with_mask, Image& img) {
  if (!r.Has(at, 40)) return r.Fail("cut off in its bitmap header");
  const int w = static_cast<int>(r.u32(at + 4));
  const int h = static_cast<int>(r.u32(at + 8));
  const int bpp = static_cast<int>(r.u16(at + 14));
  if (r.u32(at) != 40 || r.u16(at + 12) != 1 || r.u32(at + 16) != 0)
    return r.Fail("not an uncompressed BITMAPINFOHEADER bitmap");
  if (bpp != 24 && bpp != 32) return r.Fail("not 24 or 32 bits per pixel");
  // A top-down bitmap has a negative height and is refused here. The limit of 512 leaves room for
  // a 256 px icon with its mask rows.
  if (w <= 0 || w > 256 || h <= 0 || h > 512 || (with_mask && h % 2))
    return r.Fail("an unexpected size");
  img = Image(w, with_mask ? h / 2 : h, bpp, 0);
  const std::size_t stride = Stride(w, bpp);
  const std::size_t rows = at + 40;
  if (!r.Has(rows, stride * img.h)) return r.Fail("cut off in its pixels");
  for (int y = 0; y < img.h; ++y) {
    const std::size_t row = rows + stride * (img.h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const std::size_t p = row + static_cast<std::size_t>(x) * bpp / 8;
      img.at(x, y) = r.u8(p + 2) << 16 | r.u8(p + 1) << 8 | r.u8(p);
    }
  }
  return true;
}

}  // namespace

bool ReadBmp(const std::string& data, const std::string& name, std::vector<Image>& out) {
  const Reader r(data, name);
  if (!r.Has(0, 14) || data.compare(0, 2, "BM") != 0) return r.Fail("not a BMP file");
  if (r.u32(2) != data.size() || r.u32(10) != 14 + 40) return r.Fail("a BMP header that does not fit the file");
  Image img(0, 0, 24, 0);
  if (!ReadDib(r, 14, false, img)) return false;
  // ReadDib only made sure the pixels fit; this also refuses bytes left over after them.
  if (14 + 40 + Stride(img.w, img.bpp) * img.h != data.size()) return r.Fail("a length its pixels do not fill");
  out.push_back(std::move(img));
  return true;
}

bool ReadIco(const std::string& data, const std::string& name, int largest,
             std::vector<Image>& out) {
  const Reader r(data, name);
  if (!r.Has(0, 6) || r.u16(0) != 0 || r.u16(2) != 1) return r.Fail("not an icon file");
  const unsigned count = r.u16(4);
  if (!r.Has(6, 16 * count)) return r.Fail("cut off in its directory");
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const int size = r.u8(entry) == 0 ? 256 : static_cast<int>(r.u8(entry));
    const std::uint32_t length = r.u32(entry + 8), offset = r.u32(entry + 12);
    if (!r.Has(offset, length)) return r.Fail("an image outside the file");
    // Must come before ReadDib: Ico() stores a 256 px image as a PNG, which ReadDib would refuse.
    if (size > largest) continue;
    Image img(0, 0, 24, 0);
    if (!ReadDib(r, offset, true, img)) return false;
    if (img.w != size || img.h != size || img.bpp != 24)
      return r.Fail("an icon image unlike its directory entry");
    const std::size_t mask = offset + 40 + Stride(size, 24) * size;
    const std::size_t mask_stride = (static_cast<std::size_t>(size) + 31) / 32 * 4;
    // ReadDib checked only the colour rows, so this equality keeps the mask reads below inside the
    // file. For 48 px, 40 header bytes, 144 * 48 of colour and 8 * 48 of mask make 7336.
    if (mask + mask_stride * size != offset + length) return r.Fail("an icon image of the wrong length");
    img.transparent.assign(static_cast<std::size_t>(size) * size, 0);
    for (int y = 0; y < size; ++y) {
      const std::size_t row = mask + mask_stride * (size - 1 - y);
      // The leftmost pixel is the top bit: x = 10 is bit 5 of the row's second byte.
      for (int x = 0; x < size; ++x)
        img.transparent[static_cast<std::size_t>(y) * size + x] = r.u8(row + x / 8) >> (7 - x % 8) & 1;
    }
    out.push_back(std::move(img));
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& data) {
  std::ifstream f(path, std::ios::binary);
  // An empty file counts as read and leaves data empty.
  if (f) data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (!f.is_open() || f.bad()) {
    std::fprintf(stderr, "artgen: cannot read %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace artgen
