// The challenge drawing written the plain way: one generator call per roll
// and channel, one pixel call per pixel of the ground. It keeps the drawing's
// faster form honest: the canvas tests compare the two image for image, and
// both benchmarks report the ratio.
#pragma once
#include <cmath>
#include <string_view>

#include "challenge/drawing.h"
#include "challenge/random.h"
#include "challenge/text_cells.h"
#include "forms/canvas.h"

namespace bq::reference {

inline void DrawNoise(TCanvas& canvas, int width, int height) {
  using rng::Random;
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      if (Random(1000) % 17 == 0) {
        const unsigned r = Random(255), g = Random(255), b = Random(255);
        canvas.SetPixel(x, y, RGB(r, g, b));
      }
    }
  }
}

inline void DrawChallengeImage(TCanvas& canvas, std::string_view text, int width, int height,
                               const TextEncoding& encoding) {
  using rng::Random;
  rng::Randomize();
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) canvas.SetPixel(x, y, clWhite);
  DrawNoise(canvas, width, height);
  canvas.Brush.Style = TBrushStyle::bsClear;
  int i = 1;
  for (std::size_t pos = 0; pos < text.size(); ++i) {
    const std::size_t len = challenge::CellLength(text, pos, encoding);
    const std::string_view cell = text.substr(pos, len);
    pos += len;
    rng::Randomize();
    canvas.Font.Color = Random(45000);
    const unsigned k = Random(3);
    if (k == 0) canvas.Font.Style = fsBold | fsItalic;
    if (k == 1) canvas.Font.Style = fsBold;
    canvas.Font.Size = 20 + static_cast<int>(Random(10));
    const int h = canvas.TextHeight(cell);
    const int y = height > h ? static_cast<int>(Random(static_cast<unsigned>(height - h))) : 0;
    // 15 pixels a cell at 96 ppi, scaled with the density.
    const double x = std::round(15.0 * i * canvas.PixelsPerInch() / 96.0);
    canvas.TextOut(static_cast<int>(x), y, cell);
  }
  rng::Randomize();
  canvas.Pen.Color = Random(45000);
  for (int n = 0; n < 3; ++n) {
    const int y0 = height > 0 ? static_cast<int>(Random(static_cast<unsigned>(height))) : 0;
    canvas.MoveTo(0, y0);
    const int y1 = height > 0 ? static_cast<int>(Random(static_cast<unsigned>(height))) : 0;
    canvas.LineTo(width, y1);
  }
  canvas.Brush.Color = clWhite;
  canvas.Brush.Style = TBrushStyle::bsClear;
}

}  // namespace bq::reference
