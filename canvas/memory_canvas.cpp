// Drawing primitives on a memory bitmap. Everything is clipped to the bitmap.
#include "canvas/memory_canvas.h"

#include <algorithm>
#include <cstdlib>

#include "text/utf8.h"

namespace bq::canvas {

std::uint32_t PixelFromColor(TColor color) { return PixelOf(ClassicColor(color)); }

MemoryBitmap::MemoryBitmap(int width, int height, int ppi, GlyphCache& glyphs)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, 0x00FFFFFF),
      canvas_(*this, ppi, glyphs) {}

MemoryCanvas::MemoryCanvas(MemoryBitmap& bitmap, int ppi, GlyphCache& glyphs)
    : bitmap_(bitmap), ppi_(ppi), glyphs_(glyphs) {}

TRect MemoryCanvas::ClipRect() const { return {0, 0, bitmap_.width_, bitmap_.height_}; }

void MemoryCanvas::FillRect(const TRect& r) {
  const int x0 = std::max(r.Left, 0), x1 = std::min(r.Right, bitmap_.width_);
  const int y0 = std::max(r.Top, 0), y1 = std::min(r.Bottom, bitmap_.height_);
  if (x0 >= x1 || y0 >= y1) return;
  const std::uint32_t px = PixelFromColor(Brush.Color);
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* row = bitmap_.pixels_.data() + static_cast<std::size_t>(y) * bitmap_.width_;
    std::fill(row + x0, row + x1, px);
  }
}

void MemoryCanvas::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= bitmap_.width_ || y >= bitmap_.height_) return;
  bitmap_.pixels_[static_cast<std::size_t>(y) * bitmap_.width_ + x] = PixelFromColor(color);
}

int MemoryCanvas::TextHeight(std::string_view) {
  // The cell height does not depend on the text, as with GDI's text extent.
  return glyphs_.Metrics(Font.Name, Font.Style, FontPixels()).Height();
}

void MemoryCanvas::TextOut(int x, int y, std::string_view text) {
  const int pixels = FontPixels();
  const CellMetrics m = glyphs_.Metrics(Font.Name, Font.Style, pixels);
  const std::uint32_t ink = PixelFromColor(Font.Color);
  const int baseline = y + m.ascent;
  int pen = x;
  // The caller hands us one character cell at a time, but a longer text works too.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = utf8::SequenceLength(text, pos);
    const std::uint32_t codepoint = utf8::Decode(text.substr(pos, len));
    pos += len;
    // A character far past the edge cannot show: leave its glyph unrendered
    // (a long text would otherwise fill the cache with invisible glyphs). No
    // glyph reaches an em or more to the left of its pen position.
    if (Brush.Style == TBrushStyle::bsClear &&
        (pen - pixels >= bitmap_.width_ || y >= bitmap_.height_ || y + m.Height() + pixels <= 0)) {
      return;
    }
    const Glyph* g = glyphs_.Get(Font.Name, Font.Style, pixels, codepoint);
    if (!g) continue;
    if (Brush.Style == TBrushStyle::bsSolid) {
      FillRect({pen, y, pen + g->advance, y + m.Height()});
    }
    const int gx = pen + g->left, gy = baseline - g->top;
    // Whole glyph outside the bitmap (characters past the right edge): nothing to do.
    if (gx < bitmap_.width_ && gy < bitmap_.height_ && gx + g->width > 0 && gy + g->rows > 0) {
      for (int row = 0; row < g->rows; ++row) {
        const int py = gy + row;
        if (py < 0 || py >= bitmap_.height_) continue;
        std::uint32_t* line =
            bitmap_.pixels_.data() + static_cast<std::size_t>(py) * bitmap_.width_;
        const std::uint8_t* bits = g->bits.data() + static_cast<std::size_t>(row) * g->width;
        for (int col = 0; col < g->width; ++col) {
          const int px = gx + col;
          if (bits[col] && px >= 0 && px < bitmap_.width_) line[px] = ink;
        }
      }
    }
    pen += g->advance;
  }
}

void MemoryCanvas::LineTo(int x1, int y1) {
  // Bresenham from the pen position, the end point left out as GDI leaves it.
  int x = PenPos.X, y = PenPos.Y;
  const int dx = std::abs(x1 - x), dy = std::abs(y1 - y);
  const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
  const std::uint32_t px = PixelFromColor(Pen.Color);
  auto plot = [&](int px_x, int px_y) {
    if (px_x >= 0 && px_y >= 0 && px_x < bitmap_.width_ && px_y < bitmap_.height_) {
      bitmap_.pixels_[static_cast<std::size_t>(px_y) * bitmap_.width_ + px_x] = px;
    }
  };
  if (dx >= dy) {
    int err = 2 * dy - dx;
    for (int i = 0; i < dx; ++i) {
      plot(x, y);
      if (err > 0) {
        y += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
      x += sx;
    }
  } else {
    int err = 2 * dx - dy;
    for (int i = 0; i < dy; ++i) {
      plot(x, y);
      if (err > 0) {
        x += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
      y += sy;
    }
  }
  PenPos = {x1, y1};
}

}  // namespace bq::canvas
