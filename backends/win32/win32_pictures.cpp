// The button glyphs of the Windows program: its bitmap resources, made from
// the same artwork as the arrays the other programs carry, read once into the
// widget layer's picture type. The program's icon is its icon resource, which
// the window class loads itself in the size the density asks for, so
// AppIcons is not needed here.
#include <array>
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
    // A 32-bit resource may carry alpha in the top byte; the glyph is opaque.
    for (auto& p : pixels_) p &= 0x00FFFFFF;
    picture_ = {info.bmWidth, info.bmHeight, info.bmBitsPixel, pixels_.data(), nullptr};
  }
  ResourcePicture(const ResourcePicture&) = delete;  // the picture points into pixels_
  ResourcePicture& operator=(const ResourcePicture&) = delete;
  const Picture& picture() const { return picture_; }

 private:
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
