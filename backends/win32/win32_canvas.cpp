// The canvas primitives on the DIB section. Glyphs are drawn without
// anti-aliasing so that every pixel of a character is its pure font colour.
// A character entirely right of the picture is not handed to GDI at all: it
// cannot show, and a very long challenge must not cost a text call per byte.
#include "backends/win32/win32_canvas.h"

#include <algorithm>

namespace bq::win32 {

COLORREF ColorRefFrom(TColor color) {
  if (IsSystemColor(color)) return ::GetSysColor(static_cast<int>(color & 0xFF));
  return ColorRef(GetRValue(color), GetGValue(color), GetBValue(color));
}

GdiBitmap::GdiBitmap(int width, int height, int ppi)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), canvas_(*this, ppi) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dc_.reset(::CreateCompatibleDC(nullptr));
  dib_.reset(::CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dc_ || !dib_) return;  // drawing then does nothing, as on a lost device
  std::fill_n(static_cast<std::uint32_t*>(bits), static_cast<std::size_t>(width_) * height_,
              0x00FFFFFFu);
  original_bitmap_ = ::SelectObject(dc_.get(), dib_.get());
  original_font_ = ::GetCurrentObject(dc_.get(), OBJ_FONT);
  original_pen_ = ::GetCurrentObject(dc_.get(), OBJ_PEN);
}

GdiBitmap::~GdiBitmap() {
  // Our DIB, fonts and pens must not be selected when they are deleted.
  if (dc_) {
    if (original_font_) ::SelectObject(dc_.get(), original_font_);
    if (original_pen_) ::SelectObject(dc_.get(), original_pen_);
    if (original_bitmap_) ::SelectObject(dc_.get(), original_bitmap_);
  }
}

TRect GdiCanvas::ClipRect() const { return {0, 0, bitmap_.width_, bitmap_.height_}; }

void GdiCanvas::FillRect(const TRect& r) {
  const HDC dc = bitmap_.Dc();
  const RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  ::SetDCBrushColor(dc, ColorRefFrom(Brush.Color));
  ::FillRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

void GdiCanvas::SetPixel(int x, int y, TColor color) {
  ::SetPixelV(bitmap_.Dc(), x, y, ColorRefFrom(color));
}

void GdiCanvas::SelectFont() {
  const int pixels = PointsToPixels(Font.Size, ppi_);
  auto key = std::make_tuple(Font.Name, pixels, Font.Style);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    // A negative height asks for the character height (the em), as a size in
    // points means. Outline precision keeps the face scalable: a bitmap face of
    // the same name would snap to its few designed sizes.
    HFONT font =
        ::CreateFontA(-pixels, 0, 0, 0, (Font.Style & fsBold) ? FW_BOLD : FW_NORMAL,
                      (Font.Style & fsItalic) ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, Font.Name.c_str());
    it = fonts_.emplace(std::move(key), UniqueFont(font)).first;
  }
  if (it->second) ::SelectObject(bitmap_.Dc(), it->second.get());
}

int GdiCanvas::TextHeight(std::string_view text) {
  SelectFont();
  SIZE size{};
  ::GetTextExtentPoint32A(bitmap_.Dc(), text.data(), static_cast<int>(text.size()), &size);
  return size.cy;
}

void GdiCanvas::TextOut(int x, int y, std::string_view text) {
  if (x >= bitmap_.width_) return;
  SelectFont();
  const HDC dc = bitmap_.Dc();
  ::SetTextColor(dc, ColorRefFrom(Font.Color));
  if (Brush.Style == TBrushStyle::bsClear) {
    ::SetBkMode(dc, TRANSPARENT);
  } else {
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, ColorRefFrom(Brush.Color));
  }
  ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  ::TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
}

void GdiCanvas::LineTo(int x, int y) {
  const HDC dc = bitmap_.Dc();
  const COLORREF colour = ColorRefFrom(Pen.Color);
  auto it = pens_.find(colour);
  if (it == pens_.end()) {
    it = pens_.emplace(colour, UniquePen(::CreatePen(PS_SOLID, 1, colour))).first;
  }
  if (it->second) ::SelectObject(dc, it->second.get());
  // GDI leaves the end point out, as the canvas contract wants.
  ::MoveToEx(dc, PenPos.X, PenPos.Y, nullptr);
  ::LineTo(dc, x, y);
  PenPos = {x, y};
}

}  // namespace bq::win32
