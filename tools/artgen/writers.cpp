// artgen's file writers (see writers.h): every byte of the BMP, ICO and PNG
// layouts and of the generated C++ source is written here by hand, so the
// output depends on nothing but the pictures.
#include "writers.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace artgen {

namespace {

class Bytes {
 public:
  void u8(unsigned v) { data_.push_back(static_cast<char>(v & 0xFF)); }
  void u16(unsigned v) { u8(v), u8(v >> 8); }
  void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void be32(std::uint32_t v) { u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v); }
  void raw(const std::string& s) { data_ += s; }
  void pad4() {
    while (data_.size() % 4) u8(0);
  }
  std::size_t size() const { return data_.size(); }
  const std::string& str() const { return data_; }

 private:
  std::string data_;
};

void InfoHeader(Bytes& out, int w, int h, int bpp, std::uint32_t image_size) {
  out.u32(40);
  out.u32(static_cast<std::uint32_t>(w));
  out.u32(static_cast<std::uint32_t>(h));
  out.u16(1);
  out.u16(static_cast<unsigned>(bpp));
  out.u32(0);  // BI_RGB
  out.u32(image_size);
  out.u32(2835);  // 72 dpi
  out.u32(2835);
  out.u32(0);
  out.u32(0);
}

// Colour rows bottom-up, BGR (and a zero byte at 32 bpp), each padded to 4.
std::string ColourRows(const Image& img) {
  Bytes rows;
  for (int y = img.h - 1; y >= 0; --y) {
    for (int x = 0; x < img.w; ++x) {
      std::uint32_t p = img.at(x, y);
      rows.u8(Blue(p)), rows.u8(Green(p)), rows.u8(Red(p));
      if (img.bpp == 32) rows.u8(0);
    }
    rows.pad4();
  }
  return rows.str();
}

std::string IconImage(const Image& img) {
  std::string xor_rows = ColourRows(img);
  Bytes and_rows;
  for (int y = img.h - 1; y >= 0; --y) {
    for (int x = 0; x < img.w; x += 8) {
      unsigned bits = 0;
      for (int i = 0; i < 8; ++i)
        if (x + i < img.w && img.transparent[y * img.w + x + i]) bits |= 0x80u >> i;
      and_rows.u8(bits);
    }
    and_rows.pad4();
  }
  Bytes out;
  InfoHeader(out, img.w, img.h * 2, 24,
             static_cast<std::uint32_t>(xor_rows.size() + and_rows.size()));
  out.raw(xor_rows);
  out.raw(and_rows.str());
  return out.str();
}

std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : data) {
    crc ^= ch;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Deflate with the fixed Huffman codes, and for matches only the pixel
// before and the row above (distances 4 and `stride`), and the byte before:
// the repeats flat pictures are made of. A few lines instead of a real
// compressor, and enough: the 256 px icon takes 6 KiB, not 256.
class BitWriter {
 public:
  void Bits(std::uint32_t value, int count) {  // least significant bit first
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  void Code(std::uint32_t code, int length) {  // Huffman codes: most significant first
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  std::string Finish() {
    if (used_) Flush();
    return out_;
  }

 private:
  void Bit(unsigned b) {
    byte_ |= b << used_;
    if (++used_ == 8) Flush();
  }
  void Flush() {
    out_ += static_cast<char>(byte_);
    byte_ = 0;
    used_ = 0;
  }
  std::string out_;
  unsigned byte_ = 0;
  int used_ = 0;
};

void FixedSymbol(BitWriter& w, unsigned v) {  // literal/length symbols 0 .. 287
  if (v < 144) return w.Code(0x30 + v, 8);
  if (v < 256) return w.Code(0x190 + v - 144, 9);
  if (v < 280) return w.Code(v - 256, 7);
  w.Code(0xC0 + v - 280, 8);
}

void FixedMatch(BitWriter& w, int length, int distance) {
  static const int kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const int kDistanceBase[30] = {
      1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static const int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  int l = 28;
  while (kLengthBase[l] > length) --l;
  FixedSymbol(w, 257 + static_cast<unsigned>(l));
  w.Bits(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  w.Code(static_cast<std::uint32_t>(d), 5);
  w.Bits(static_cast<std::uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// A zlib stream of `raw`, image rows of `stride` bytes.
std::string Zlib(const std::string& raw, int stride) {
  BitWriter w;
  w.Bits(1, 1);  // the last block
  w.Bits(1, 2);  // fixed Huffman codes
  const std::size_t n = raw.size();
  for (std::size_t i = 0; i < n;) {
    int best = 0, best_distance = 0;
    for (int distance : {4, stride, 1}) {
      if (static_cast<std::size_t>(distance) > i || distance > 32768) continue;
      int len = 0;
      while (len < 258 && i + len < n && raw[i + len] == raw[i + len - distance]) ++len;
      if (len > best) best = len, best_distance = distance;
    }
    if (best >= 3) {
      FixedMatch(w, best, best_distance);
      i += static_cast<std::size_t>(best);
    } else {
      FixedSymbol(w, static_cast<unsigned char>(raw[i++]));
    }
  }
  FixedSymbol(w, 256);  // end of block
  Bytes z;
  z.u8(0x78), z.u8(0x01);
  z.raw(w.Finish());
  std::uint32_t a = 1, b = 0;
  for (unsigned char ch : raw) a = (a + ch) % 65521, b = (b + a) % 65521;
  z.be32((b << 16) | a);
  return z.str();
}

}  // namespace

std::string Bmp(const Image& img) {
  std::string rows = ColourRows(img);
  Bytes out;
  out.raw("BM");
  out.u32(static_cast<std::uint32_t>(14 + 40 + rows.size()));
  out.u32(0);
  out.u32(14 + 40);
  InfoHeader(out, img.w, img.h, img.bpp, static_cast<std::uint32_t>(rows.size()));
  out.raw(rows);
  return out.str();
}

std::string Ico(const std::vector<const Image*>& images) {
  std::vector<std::string> blobs;
  for (const Image* img : images) {
    if (img->w < 256) {
      blobs.push_back(IconImage(*img));
      continue;
    }
    std::vector<std::uint8_t> alpha(img->transparent.size());
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = img->transparent[i] ? 0 : 255;
    blobs.push_back(Png(img->w, img->h, img->px, alpha));
  }
  Bytes out;
  out.u16(0);
  out.u16(1);  // icon
  out.u16(static_cast<unsigned>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const bool png = images[i]->w >= 256;
    out.u8(static_cast<unsigned>(images[i]->w & 0xFF));  // 0 stands for 256
    out.u8(static_cast<unsigned>(images[i]->h & 0xFF));
    out.u8(0);  // no palette
    out.u8(0);
    out.u16(1);              // planes
    out.u16(png ? 32 : 24);  // bits per pixel
    out.u32(static_cast<std::uint32_t>(blobs[i].size()));
    out.u32(offset);
    offset += static_cast<std::uint32_t>(blobs[i].size());
  }
  for (const std::string& b : blobs) out.raw(b);
  return out.str();
}

std::string Source(const std::vector<PictureFamily>& families) {
  std::ostringstream s;
  s << "// Generated by tools/artgen from the BMP and ICO files of ui/art: do not edit.\n"
       "#include \"ui/pictures.h\"\n\n"
       "// clang-format off\n"
       "namespace bq::ui {\n"
       "namespace {\n";
  char buf[16];
  for (const PictureFamily& family : families) {
    for (const Image* img : family.sizes) {
      const std::string name = family.name + std::to_string(img->w);
      s << "\nconst std::uint32_t k" << name << "Pixels[" << img->w << " * " << img->h << "] = {\n";
      for (std::size_t i = 0; i < img->px.size(); ++i) {
        std::snprintf(buf, sizeof buf, "0x%08X,", static_cast<unsigned>(img->px[i]));
        s << (i % 8 == 0 ? "    " : " ") << buf << (i % 8 == 7 ? "\n" : "");
      }
      s << "};\n";
      if (!img->transparent.empty()) {
        s << "\nconst std::uint8_t k" << name << "Mask[" << img->w << " * " << img->h << "] = {\n";
        for (int y = 0; y < img->h; ++y) {
          s << "    ";
          for (int x = 0; x < img->w; ++x)
            s << static_cast<int>(img->transparent[y * img->w + x])
              << (x + 1 < img->w ? ", " : ",\n");
        }
        s << "};\n";
      }
    }
    s << "\nconst Picture k" << family.name << "s[] = {\n";
    for (const Image* img : family.sizes) {
      const std::string name = family.name + std::to_string(img->w);
      s << "    {" << img->w << ", " << img->h << ", " << img->bpp << ", k" << name << "Pixels, "
        << (img->transparent.empty() ? "nullptr" : "k" + name + "Mask") << "},\n";
    }
    s << "};\n";
  }
  s << "\n}  // namespace\n";
  for (const PictureFamily& family : families) {
    s << "\nPictureSizes " << family.name << "s() { return {k" << family.name << "s, "
      << family.sizes.size() << "}; }\n";
  }
  s << "\n}  // namespace bq::ui\n"
       "// clang-format on\n";
  return s.str();
}

std::string Png(int w, int h, const std::vector<std::uint32_t>& px,
                const std::vector<std::uint8_t>& alpha) {
  const int channels = alpha.empty() ? 3 : 4;
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += '\0';  // no filter: the row above is a match of its own
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = px[y * w + x];
      raw += static_cast<char>(Red(p)), raw += static_cast<char>(Green(p)),
          raw += static_cast<char>(Blue(p));
      if (channels == 4) raw += static_cast<char>(alpha[y * w + x]);
    }
  }
  Bytes out;
  out.raw("\x89PNG\r\n\x1a\n");
  auto chunk = [&out](const std::string& type, const std::string& data) {
    out.be32(static_cast<std::uint32_t>(data.size()));
    out.raw(type + data);
    out.be32(Crc32(type + data));
  };
  Bytes ihdr;
  ihdr.be32(static_cast<std::uint32_t>(w)), ihdr.be32(static_cast<std::uint32_t>(h));
  ihdr.u8(8), ihdr.u8(channels == 4 ? 6 : 2), ihdr.u8(0), ihdr.u8(0), ihdr.u8(0);
  chunk("IHDR", ihdr.str());
  chunk("IDAT", Zlib(raw, 1 + w * channels));
  chunk("IEND", "");
  return out.str();
}

bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!f) std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
  return static_cast<bool>(f);
}

}  // namespace artgen
