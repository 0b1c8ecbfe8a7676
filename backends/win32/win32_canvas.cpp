// The canvas primitives on the DIB section. Glyphs are drawn without
// anti-aliasing so that every pixel of a character is its pure font colour.
// A character an em or more right of the picture is not handed to GDI at all:
// it cannot show, and a very long challenge must not cost a text call per byte.
//
// Where the time went, under Wine: every GDI call crosses into the Unix side,
// so a dot by SetPixelV cost half a microsecond, 1,700 of them a drawing; and
// the drawing's twenty-odd fonts, in random turns, are more than Wine keeps
// realized, so each character's font was loaded and its glyph rendered again
// (100 to 200 us a character, on the picture or off it). Now dots are written
// into the section's memory; a character's height is measured once per font;
// and a character drawn with a clear brush is rendered once per font by GDI
// on a scratch bitmap, its pixels kept, and then set directly in the font
// colour: the same pixels GDI would set. GdiFlush comes before any direct
// write that follows GDI drawing, which Windows may still hold in its batch.
//
// Texts come in the ANSI code page and are drawn through the wide API after
// converting them with that code page: GDI's own 8-bit calls convert with the
// code page of the font's character set, which for a western outline face on
// a Japanese system is 1252, not the system's 932.
#include "backends/win32/win32_canvas.h"

#include <algorithm>

#include "backends/win32/win32_dib.h"
#include "backends/win32/win32_text.h"

namespace bq::win32 {

namespace {

// A COLORREF has TColor's layout, 0x00BBGGRR.
constexpr std::uint32_t PixelFrom(COLORREF c) { return PixelOf(static_cast<TColor>(c)); }

constexpr std::uint32_t kWhitePixel = 0x00FFFFFFu;

}  // namespace

COLORREF ColorRefFrom(TColor color) {
  if (IsSystemColor(color)) return ::GetSysColor(static_cast<int>(color & 0xFF));
  return ColorRef(GetRValue(color), GetGValue(color), GetBValue(color));
}

std::uint32_t PixelFromColor(TColor color) { return PixelFrom(ColorRefFrom(color)); }

GdiBitmap::GdiBitmap(int width, int height, int ppi)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), canvas_(*this, ppi) {
  void* bits = nullptr;
  dc_.reset(::CreateCompatibleDC(nullptr));
  if (dc_) dib_.reset(CreateTopDownSection(dc_.get(), width_, height_, &bits));
  if (!dc_ || !dib_) return;  // drawing then does nothing, as on a lost device
  bits_ = static_cast<std::uint32_t*>(bits);
  std::fill_n(bits_, static_cast<std::size_t>(width_) * height_, kWhitePixel);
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

GdiCanvas::GdiCanvas(GdiBitmap& bitmap, int ppi)
    : bitmap_(bitmap), ppi_(ppi), scratch_(::CreateCompatibleDC(nullptr)) {
  if (scratch_) scratch_original_font_ = ::GetCurrentObject(scratch_.get(), OBJ_FONT);
}

GdiCanvas::~GdiCanvas() {
  if (scratch_ && scratch_original_font_) ::SelectObject(scratch_.get(), scratch_original_font_);
}

TRect GdiCanvas::ClipRect() const { return {0, 0, bitmap_.width_, bitmap_.height_}; }

std::uint32_t* GdiCanvas::Pixels() {
  if (gdi_pending_) {
    ::GdiFlush();
    gdi_pending_ = false;
  }
  return bitmap_.bits_;
}

void GdiCanvas::FillRect(const TRect& r) {
  const HDC dc = bitmap_.Dc();
  const RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  ::SetDCBrushColor(dc, ColorRefFrom(Brush.Color));
  ::FillRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  gdi_pending_ = true;
}

void GdiCanvas::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= bitmap_.width_ || y >= bitmap_.height_) return;
  if (std::uint32_t* pixels = Pixels()) {
    pixels[static_cast<std::size_t>(y) * bitmap_.width_ + x] = PixelFrom(ColorRefFrom(color));
  }
}

GdiCanvas::FontEntry& GdiCanvas::CurrentFont() {
  return fonts_.Get(Font, PointsToPixels(Font.Size, ppi_));
}

void GdiCanvas::SelectFontInto(HDC dc, HFONT* selected, FontEntry& font) {
  if (font.font && font.font.get() != *selected) {
    ::SelectObject(dc, font.font.get());
    *selected = font.font.get();
  }
}

int GdiCanvas::Measure(FontEntry& font, std::string_view text) {
  const bool scratch = static_cast<bool>(scratch_);
  const HDC dc = scratch ? scratch_.get() : bitmap_.Dc();
  SelectFontInto(dc, scratch ? &scratch_selected_ : &selected_, font);
  const std::wstring wide = WideFromAnsi(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &size);
  return size.cy;
}

int GdiCanvas::TextHeight(std::string_view text) {
  FontEntry& font = CurrentFont();
  if (text.empty() || text.size() > kMaxCell) return Measure(font, text);
  std::int16_t& height =
      text.size() == 1 ? font.data.heights[static_cast<unsigned char>(text[0])]
                       : font.data.longer_heights.try_emplace(std::string(text), -1).first->second;
  if (height < 0) {
    const int measured = Measure(font, text);
    if (measured < 0 || measured > 0x7FFF) return measured;
    height = static_cast<std::int16_t>(measured);
  }
  return height;
}

const GdiCanvas::Glyph& GdiCanvas::GlyphOf(FontEntry& font, std::string_view cell) {
  std::unique_ptr<Glyph>& slot = cell.size() == 1
                                     ? font.data.glyphs[static_cast<unsigned char>(cell[0])]
                                     : font.data.longer_glyphs[std::string(cell)];
  if (slot) return *slot;
  slot = std::make_unique<Glyph>();
  Glyph& glyph = *slot;
  if (!scratch_ || !font.font) return glyph;  // not exact: GDI draws it
  const HDC dc = scratch_.get();
  SelectFontInto(dc, &scratch_selected_, font);
  const std::wstring text = WideFromAnsi(cell);
  const int length = static_cast<int>(text.size());
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text.data(), length, &extent);
  // Room all round: italics lean past the cell, some glyphs reach above or below it.
  const int pad = std::max<int>(extent.cy, 8);
  const int width = static_cast<int>(extent.cx) + 2 * pad,
            height = static_cast<int>(extent.cy) + 2 * pad;
  if (width > 0x3FFF || height > 0x3FFF) return glyph;
  void* bits = nullptr;
  UniqueBitmap section(CreateTopDownSection(dc, width, height, &bits));
  if (!section) return glyph;
  auto* pixels = static_cast<std::uint32_t*>(bits);
  std::fill_n(pixels, static_cast<std::size_t>(width) * height, kWhitePixel);
  {
    SelectScope select(dc, section.get());
    ::SetTextColor(dc, ColorRef(0, 0, 0));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    ::TextOutW(dc, pad, pad, text.data(), length);
    ::GdiFlush();
  }
  glyph.exact = true;
  for (int y = 0; y < height && glyph.exact; ++y) {
    const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width;) {
      const std::uint32_t p = row[x] & 0x00FFFFFFu;
      if (p == kWhitePixel) {
        ++x;
        continue;
      }
      const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      if (p != 0 || edge) {
        glyph.exact = false;  // shaded, or perhaps cut off: not ours to copy
        break;
      }
      const int start = x;
      while (x < width && (row[x] & 0x00FFFFFFu) == 0) ++x;
      glyph.runs.push_back({static_cast<std::int16_t>(y - pad),
                            static_cast<std::int16_t>(start - pad),
                            static_cast<std::int16_t>(x - start)});
    }
  }
  if (!glyph.exact) glyph.runs.clear();
  return glyph;
}

void GdiCanvas::TextOut(int x, int y, std::string_view text) {
  // A cell that starts past the right edge can still reach into the picture
  // (a bold italic "J" leans back over its origin by a few pixels), and GDI
  // paints what reaches. Only a text an em or more past the edge, which no
  // glyph reaches back from, is left out, as on the memory canvas.
  if (static_cast<long long>(x) - PointsToPixels(Font.Size, ppi_) >= bitmap_.width_) return;
  FontEntry& font = CurrentFont();
  if (Brush.Style == TBrushStyle::bsClear && !text.empty() && text.size() <= kMaxCell) {
    const Glyph& glyph = GlyphOf(font, text);
    if (glyph.exact) {
      std::uint32_t* pixels = Pixels();
      if (!pixels) return;
      const std::uint32_t ink = PixelFrom(ColorRefFrom(Font.Color));
      const int w = bitmap_.width_, h = bitmap_.height_;
      for (const Glyph::Run& run : glyph.runs) {
        const long long row = static_cast<long long>(y) + run.dy;
        if (row < 0 || row >= h) continue;
        const long long from = std::max<long long>(static_cast<long long>(x) + run.dx, 0);
        const long long to =
            std::min<long long>(static_cast<long long>(x) + run.dx + run.length, w);
        if (from < to) std::fill(pixels + row * w + from, pixels + row * w + to, ink);
      }
      return;
    }
  }
  const HDC dc = bitmap_.Dc();
  SelectFontInto(dc, &selected_, font);
  ::SetTextColor(dc, ColorRefFrom(Font.Color));
  if (Brush.Style == TBrushStyle::bsClear) {
    ::SetBkMode(dc, TRANSPARENT);
  } else {
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, ColorRefFrom(Brush.Color));
  }
  ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  const std::wstring wide = WideFromAnsi(text);
  ::TextOutW(dc, x, y, wide.data(), static_cast<int>(wide.size()));
  gdi_pending_ = true;
}

void GdiCanvas::LineTo(int x, int y) {
  const HDC dc = bitmap_.Dc();
  const COLORREF colour = ColorRefFrom(Pen.Color);
  // One pen, made again when the colour changes: a drawing's lines share one
  // colour, and a pen kept per colour (45,000 of them) would grow without end.
  if (!pen_ || colour != pen_colour_) {
    UniquePen pen(::CreatePen(PS_SOLID, 1, colour));
    if (pen) {
      ::SelectObject(dc, pen.get());  // the old pen is no longer selected: it can go
      pen_ = std::move(pen);
      pen_colour_ = colour;
    }
  }
  // GDI leaves the end point out, as the canvas contract wants.
  ::MoveToEx(dc, PenPos.X, PenPos.Y, nullptr);
  ::LineTo(dc, x, y);
  PenPos = {x, y};
  gdi_pending_ = true;
}

}  // namespace bq::win32
