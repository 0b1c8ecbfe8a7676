// TBitmap and TCanvas on GDI: a 32-bit DIB section selected into a memory DC,
// with the canvas primitives the challenge drawing uses. Fonts come from the
// font cache (win32_fonts.h); the one pen follows the colour. Dots and the
// characters of a clear-brush text go straight into the section's memory; the
// rest is GDI.
#pragma once
#include "backends/win32/win32_api.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/win32/win32_fonts.h"
#include "backends/win32/win32_handles.h"
#include "forms/canvas.h"

namespace bq::win32 {

// TColor to a GDI COLORREF; system colours are Windows' own.
COLORREF ColorRefFrom(TColor color);
// The same as a pixel of a DIB section (0x00RRGGBB).
std::uint32_t PixelFromColor(TColor color);

class GdiBitmap;

class GdiCanvas : public TCanvas {
 public:
  GdiCanvas(GdiBitmap& bitmap, int ppi);
  ~GdiCanvas() override;
  TRect ClipRect() const override;
  int PixelsPerInch() const override { return ppi_; }
  void FillRect(const TRect& r) override;
  void SetPixel(int x, int y, TColor color) override;
  int TextHeight(std::string_view text) override;
  void TextOut(int x, int y, std::string_view text) override;
  void LineTo(int x, int y) override;

 private:
  // The pixels one character's glyph sets, as runs on its rows relative to
  // where TextOut puts the text; `exact` is false when GDI drew it other than
  // in one pure colour, or past the room it was given: then GDI draws it.
  struct Glyph {
    struct Run {
      std::int16_t dy, dx, length;
    };
    std::vector<Run> runs;
    bool exact = false;
  };
  // The longest text kept as one glyph: a character of the ANSI code page
  // is at most 4 bytes (UTF-8), 2 in a double-byte code page.
  static constexpr std::size_t kMaxCell = 4;
  // What has been learnt about one font's texts of one character: by byte,
  // and by bytes where a character takes more than one.
  struct FontData {
    FontData() { heights.fill(-1); }
    std::array<std::int16_t, 256> heights;  // -1: not measured yet
    std::array<std::unique_ptr<Glyph>, 256> glyphs;
    std::map<std::string, std::int16_t> longer_heights;
    std::map<std::string, std::unique_ptr<Glyph>> longer_glyphs;
  };
  using FontEntry = FontCache<FontData>::Entry;

  FontEntry& CurrentFont();
  void SelectFontInto(HDC dc, HFONT* selected, FontEntry& font);
  int Measure(FontEntry& font, std::string_view text);
  const Glyph& GlyphOf(FontEntry& font, std::string_view cell);
  // The section's pixels, once GDI has finished what it was given.
  std::uint32_t* Pixels();

  GdiBitmap& bitmap_;
  int ppi_;
  // The font selected into the bitmap's DC and into the scratch DC.
  HFONT selected_ = nullptr;
  HFONT scratch_selected_ = nullptr;
  // GDI has drawn since the pixels were last written directly.
  bool gdi_pending_ = false;
  FontCache<FontData> fonts_{FontUse::Canvas};
  // Selected into the bitmap's DC once a line has been drawn.
  UniquePen pen_;
  COLORREF pen_colour_ = 0;
  // Measures texts and renders glyphs without disturbing the bitmap's DC.
  // Declared after the fonts: it goes first, and with it their selection.
  UniqueMemoryDc scratch_;
  HGDIOBJ scratch_original_font_ = nullptr;
};

class GdiBitmap : public TBitmap {
 public:
  GdiBitmap(int width, int height, int ppi);
  ~GdiBitmap() override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  TCanvas& Canvas() override { return canvas_; }

  // The memory DC the picture is selected into, for blitting it to a window.
  HDC Dc() const { return dc_.get(); }

 private:
  friend class GdiCanvas;
  int width_, height_;
  UniqueMemoryDc dc_;
  UniqueBitmap dib_;
  std::uint32_t* bits_ = nullptr;  // top row first, 0x00RRGGBB; null if no section
  // What the fresh DC held, put back before the DC and our objects go.
  HGDIOBJ original_bitmap_ = nullptr;
  HGDIOBJ original_font_ = nullptr;
  HGDIOBJ original_pen_ = nullptr;
  GdiCanvas canvas_;
};

}  // namespace bq::win32
