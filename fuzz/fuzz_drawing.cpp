// Fuzzes the whole challenge drawing on the memory canvas with FreeType
// glyphs: the first bytes choose the size, the ppi and the clock, the rest is
// the text. Nothing may crash, read or write outside the bitmap, or leave blue
// in a pixel the noise did not set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "canvas/memory_canvas.h"
#include "challenge/drawing.h"
#include "challenge/random.h"

namespace {

std::uint32_t g_clock = 0;
std::uint32_t Clock() { return g_clock += 0x9E3779B9u; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  // Up to 320 x 130: the window's image and a little more, both lower and
  // narrower than a character cell included.
  const int width = data[0] | ((data[1] & 1) << 8);
  const int height = data[2] % 131;
  const int ppi = 72 + data[3] % 4 * 24;  // 72, 96, 120, 144
  const std::uint32_t seed = data[4] | data[5] << 8 | data[6] << 16;
  const std::string_view text(reinterpret_cast<const char*>(data + 7),
                              std::min<std::size_t>(size - 7, 64));

  bq::rng::SetClock(Clock);
  g_clock = seed;
  bq::canvas::MemoryBitmap bitmap(width, height, ppi);
  bq::challenge::DrawChallengeImage(bitmap.Canvas(), text, width, height, bq::TextEncoding::Utf8);
  if (bitmap.Canvas().Brush.Style != bq::TBrushStyle::bsClear) std::abort();
  // Characters and lines never carry blue.
  if (!text.empty() && (bitmap.Canvas().Font.Color >> 16) != 0) std::abort();
  if ((bitmap.Canvas().Pen.Color >> 16) != 0) std::abort();
  return 0;
}
