// A bitmap in memory (32-bit pixels, 0x00RRGGBB, top row first: the layout of
// a 32-bpp DIB and of an X11 TrueColor image) with a canvas that draws on it
// pixel-exactly: fills and lines as GDI draws them, monochrome glyphs.
#pragma once
#include <cstdint>
#include <vector>

#include "canvas/glyph_cache.h"
#include "forms/canvas.h"

namespace bq::canvas {

// TColor (0x00BBGGRR) to the bitmap's 0x00RRGGBB; system colours take their
// classic values (the one table of them, in forms/types.h).
std::uint32_t PixelFromColor(TColor color);

class MemoryBitmap;

class MemoryCanvas : public TCanvas {
 public:
  MemoryCanvas(MemoryBitmap& bitmap, int ppi, GlyphCache& glyphs);
  TRect ClipRect() const override;
  void FillRect(const TRect& r) override;
  void SetPixel(int x, int y, TColor color) override;
  int TextHeight(std::string_view text) override;
  void TextOut(int x, int y, std::string_view text) override;
  void LineTo(int x, int y) override;

  int PixelsPerInch() const override { return ppi_; }

 private:
  int FontPixels() const { return PointsToPixels(Font.Size, ppi_); }
  MemoryBitmap& bitmap_;
  int ppi_;
  GlyphCache& glyphs_;
};

class MemoryBitmap : public TBitmap {
 public:
  MemoryBitmap(int width, int height, int ppi = 96, GlyphCache& glyphs = GlyphCache::Shared());
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  TCanvas& Canvas() override { return canvas_; }

  std::uint32_t* Pixels() { return pixels_.data(); }
  const std::uint32_t* Pixels() const { return pixels_.data(); }
  std::uint32_t At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

 private:
  friend class MemoryCanvas;
  int width_, height_;
  std::vector<std::uint32_t> pixels_;
  MemoryCanvas canvas_;
};

}  // namespace bq::canvas
