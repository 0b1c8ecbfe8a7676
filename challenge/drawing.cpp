// The challenge drawing, step by step; each Randomize() is a reseed from the clock.
#include "challenge/drawing.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "challenge/random.h"
#include "challenge/text_cells.h"

namespace bq::challenge {

using rng::Random;

void FillGround(TCanvas& canvas) {
  canvas.Brush.Color = clWhite;
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.FillRect(canvas.ClipRect());
}

namespace {

constexpr std::uint32_t Scaled(std::uint32_t state, std::uint32_t n) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
}

}  // namespace

void DrawNoise(TCanvas& canvas, int width, int height) {
  // Column by column; a miss costs one draw, a hit four (roll, red, green, blue).
  // The draws are exactly those of calling Random once per roll and channel,
  // but the state stays in a register: through the global it would be stored
  // and reloaded around every pixel call, which doubles the time. What is left
  // is the generator's own chain of 29,120 dependent multiply-adds at 280 x 104
  // and one unpredictable branch per dot.
  std::uint32_t s = rng::RandSeed;
  auto next = [&s](std::uint32_t n) {
    s = s * rng::kMultiplier + 1;
    return Scaled(s, n);
  };
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      if (next(kNoiseRoll) % kNoiseModulus != 0) continue;
      const std::uint32_t r = next(kChannelRange);
      const std::uint32_t g = next(kChannelRange);
      const std::uint32_t b = next(kChannelRange);
      canvas.SetPixel(x, y, RGB(r, g, b));
    }
  }
  rng::RandSeed = s;
}

int CellLeft(std::int64_t i, int ppi) {
  // Rounded to nearest, halves up; at 96 ppi exactly 15 * i, today's picture.
  const std::int64_t x = (2 * kCellPitch * i * ppi + 96) / 192;
  return static_cast<int>(std::min<std::int64_t>(x, std::numeric_limits<int>::max()));
}

void DrawChallengeImage(TCanvas& canvas, std::string_view text, int width, int height,
                        const TextEncoding& encoding) {
  rng::Randomize();
  FillGround(canvas);
  DrawNoise(canvas, width, height);
  canvas.Brush.Style = TBrushStyle::bsClear;

  const int ppi = canvas.PixelsPerInch();
  std::int64_t i = 1;
  for (std::size_t pos = 0; pos < text.size(); ++i) {
    const std::size_t len = CellLength(text, pos, encoding);
    const std::string_view cell = text.substr(pos, len);
    pos += len;

    rng::Randomize();
    canvas.Font.Color = Random(kColorRange);
    switch (Random(3)) {
      case 0:
        canvas.Font.Style = fsBold | fsItalic;
        break;
      case 1:
        canvas.Font.Style = fsBold;
        break;
      default:
        break;  // keeps the style in force, across drawings too
    }
    canvas.Font.Size = kMinFontSize + static_cast<int>(Random(kFontSizeRange));
    const int h = canvas.TextHeight(cell);
    const int y = height > h ? static_cast<int>(Random(static_cast<unsigned>(height - h))) : 0;
    canvas.TextOut(CellLeft(i, ppi), y, cell);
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
