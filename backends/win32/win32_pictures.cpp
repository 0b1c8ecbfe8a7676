// The button glyphs of the Windows program: its bitmap resources, made from
// the same artwork as the arrays the other programs carry, read once into the
// widget layer's picture type. The program's icon is its icon resource, which
// the window class loads itself in the size the density asks for, so
// AppIcons is not needed here.
#include <array>
#include <cstring>
#include <vector>

#include "backends/win32/resource_ids.h"
#include "backends/win32/win32_api.h"
#include "backends/win32/win32_dib.h"
#include "backends/win32/win32_handles.h"
#include "ui/pictures.h"

namespace bq::ui {

namespace {

// A bitmap resource as 0x00RRGGBB pixels, top row first. Should the resource
// be missing or unreadable, the picture is empty and the button shows no glyph.
class ResourcePicture {
 public:
  explicit ResourcePicture(int id) {
    if (!FromPackedDib(id)) FromGdi(id);
    if (!pixels_.empty()) picture_ = {width_, height_, bits_, pixels_.data(), nullptr};
  }
  ResourcePicture(const ResourcePicture&) = delete;  // the picture points into pixels_
  ResourcePicture& operator=(const ResourcePicture&) = delete;
  const Picture& picture() const { return picture_; }

 private:
  // The resource is a packed DIB in the program's own mapped image: the
  // plain layouts (24 and 32 bits, no compression) are read from it as they
  // are, with no GDI object, screen DC or conversion call for each picture,
  // which under Wine each cross into the server or the X connection.
  bool FromPackedDib(int id) {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    constexpr WORD kBitmapType = 2;  // RT_BITMAP
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kBitmapType));
    const HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const auto* data = static_cast<const std::uint8_t*>(loaded ? ::LockResource(loaded) : nullptr);
    const DWORD size = found ? ::SizeofResource(module, found) : 0;
    BITMAPINFOHEADER h;
    if (!data || size < sizeof h) return false;
    std::memcpy(&h, data, sizeof h);
    const int bytes = h.biBitCount / 8;
    const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    if (h.biSize < sizeof h || h.biCompression != BI_RGB || h.biClrUsed != 0 ||
        (bytes != 3 && bytes != 4) || h.biWidth <= 0 || h.biWidth > 4096 || height <= 0 ||
        height > 4096) {
      return false;
    }
    const std::size_t stride = (static_cast<std::size_t>(h.biWidth) * bytes + 3) & ~std::size_t{3};
    if (h.biSize + stride * height > size) return false;
    width_ = h.biWidth;
    height_ = static_cast<int>(height);
    bits_ = h.biBitCount;
    pixels_.resize(static_cast<std::size_t>(width_) * height_);
    const std::uint8_t* bits = data + h.biSize;
    for (int y = 0; y < height_; ++y) {
      // Bottom row first unless the height is negative. A 32-bit pixel's top
      // byte may carry alpha; the glyph is opaque.
      const std::uint8_t* row = bits + stride * (h.biHeight > 0 ? height_ - 1 - y : y);
      std::uint32_t* out = pixels_.data() + static_cast<std::size_t>(y) * width_;
      for (int x = 0; x < width_; ++x, row += bytes) {
        out[x] = std::uint32_t{row[2]} << 16 | std::uint32_t{row[1]} << 8 | row[0];
      }
    }
    return true;
  }

  // Any other layout: made a DIB section by the system and read back.
  void FromGdi(int id) {
    using namespace win32;
    UniqueBitmap bitmap(
        static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                          IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    BITMAP info{};
    if (!bitmap || !::GetObjectW(bitmap.get(), sizeof info, &info) || info.bmWidth <= 0 ||
        info.bmHeight <= 0) {
      return;
    }
    BITMAPINFO want = TopDownInfo(info.bmWidth, info.bmHeight);
    pixels_.resize(static_cast<std::size_t>(info.bmWidth) * info.bmHeight);
    WindowDc screen(nullptr);
    if (::GetDIBits(screen.get(), bitmap.get(), 0, static_cast<UINT>(info.bmHeight), pixels_.data(),
                    &want, DIB_RGB_COLORS) != info.bmHeight) {
      pixels_.clear();
      return;
    }
    for (auto& p : pixels_) p &= 0x00FFFFFF;
    width_ = info.bmWidth;
    height_ = info.bmHeight;
    bits_ = info.bmBitsPixel;
  }

  int width_ = 0, height_ = 0, bits_ = 0;
  std::vector<std::uint32_t> pixels_;
  Picture picture_;
};

// A glyph's three sizes, read on first use.
class ResourceSizes {
 public:
  ResourceSizes(int id32, int id48, int id64)
      : loaded_{ResourcePicture(id32), ResourcePicture(id48), ResourcePicture(id64)} {
    for (std::size_t i = 0; i < loaded_.size(); ++i) pictures_[i] = loaded_[i].picture();
  }
  PictureSizes sizes() const { return {pictures_.data(), static_cast<int>(pictures_.size())}; }

 private:
  std::array<ResourcePicture, 3> loaded_;
  std::array<Picture, 3> pictures_;
};

}  // namespace

PictureSizes RefreshGlyphs() {
  static const ResourceSizes glyphs(BQ_IDB_REFRESH, BQ_IDB_REFRESH_48, BQ_IDB_REFRESH_64);
  return glyphs.sizes();
}

PictureSizes ConfirmGlyphs() {
  static const ResourceSizes glyphs(BQ_IDB_CONFIRM, BQ_IDB_CONFIRM_48, BQ_IDB_CONFIRM_64);
  return glyphs.sizes();
}

}  // namespace bq::ui
