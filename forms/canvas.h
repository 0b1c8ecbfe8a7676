// The drawing surface: a bitmap and the canvas on it, with a font, a pen and a
// brush whose settings persist from one drawing to the next. Backends provide
// the primitives (GDI on Windows, a memory bitmap elsewhere).
#pragma once
#include <string_view>

#include "forms/types.h"

namespace bq {

enum class TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;  // always a 1-pixel solid pen
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

class TCanvas {
 public:
  virtual ~TCanvas() = default;

  TFont Font;
  TPen Pen;
  TBrush Brush;

  // The whole bitmap.
  virtual TRect ClipRect() const = 0;
  // The density that font sizes in points are turned into pixels for.
  virtual int PixelsPerInch() const = 0;
  // Fills `r` (right and bottom edges excluded) with the brush colour.
  virtual void FillRect(const TRect& r) = 0;
  virtual void SetPixel(int x, int y, TColor color) = 0;
  // Height of the character cell of `text` in the current font.
  virtual int TextHeight(std::string_view text) = 0;
  // Writes `text` with the top-left corner of its cell at (x, y). With a clear
  // brush nothing behind the glyphs is painted.
  virtual void TextOut(int x, int y, std::string_view text) = 0;

  void MoveTo(int x, int y) { PenPos = {x, y}; }
  // Draws with the pen from PenPos to (x, y), the end point itself not painted,
  // and leaves PenPos at (x, y).
  virtual void LineTo(int x, int y) = 0;

  TPoint PenPos;
};

class TBitmap {
 public:
  virtual ~TBitmap() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual TCanvas& Canvas() = 0;
};

}  // namespace bq
