// The challenge drawing, step by step; each Randomize() is a reseed from the clock.
#include "challenge/drawing.h"

#include "challenge/random.h"
#include "challenge/text_cells.h"

namespace bq::challenge {

using rng::Random;

void FillGround(TCanvas& canvas) {
  canvas.Brush.Color = clWhite;
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.FillRect(canvas.ClipRect());
}

void DrawNoise(TCanvas& canvas, int width, int height) {
  // Column by column; a miss costs one draw, a hit four (roll, red, green, blue).
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      if (Random(kNoiseRoll) % kNoiseModulus != 0) continue;
      const unsigned r = Random(kChannelRange);
      const unsigned g = Random(kChannelRange);
      const unsigned b = Random(kChannelRange);
      canvas.SetPixel(x, y, RGB(r, g, b));
    }
  }
}

void DrawChallengeImage(TCanvas& canvas, std::string_view text, int width, int height,
                        TextEncoding encoding) {
  rng::Randomize();
  FillGround(canvas);
  DrawNoise(canvas, width, height);
  canvas.Brush.Style = TBrushStyle::bsClear;

  int i = 1;
  for (std::size_t pos = 0; pos < text.size(); ++i) {
    const std::size_t len = CellLength(text, pos, encoding);
    const std::string_view cell = text.substr(pos, len);
    pos += len;

    rng::Randomize();
    canvas.Font.Color = Random(kColorRange);
    switch (Random(3)) {
      case 0: canvas.Font.Style = fsBold | fsItalic; break;
      case 1: canvas.Font.Style = fsBold; break;
      default: break;  // keeps the style in force, across drawings too
    }
    canvas.Font.Size = kMinFontSize + static_cast<int>(Random(kFontSizeRange));
    const int h = canvas.TextHeight(cell);
    const int y = height > h ? static_cast<int>(Random(static_cast<unsigned>(height - h))) : 0;
    canvas.TextOut(kCellPitch * i, y, cell);
  }

  rng::Randomize();
  canvas.Pen.Color = Random(kColorRange);
  for (int n = 0; n < kLineCount; ++n) {
    // A zero or negative height never reaches the generator.
    const int y0 = height > 0 ? static_cast<int>(Random(static_cast<unsigned>(height))) : 0;
    canvas.MoveTo(0, y0);
    const int y1 = height > 0 ? static_cast<int>(Random(static_cast<unsigned>(height))) : 0;
    canvas.LineTo(width, y1);
  }
}

}  // namespace bq::challenge
