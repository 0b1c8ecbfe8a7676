// What the window does on every tick and refresh, and on confirm, measured.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "answer/answer_file.h"
#include "backends/posix/posix_file_ops.h"
#include "canvas/memory_canvas.h"
#include "challenge/drawing.h"
#include "challenge/random.h"
#include "tests/support/reference_drawing.h"

namespace {

using namespace bq;

std::uint32_t g_clock = 1;
std::uint32_t Counter() { return g_clock += 0x9E3779B9u; }

// The whole challenge on the window's 280 x 104 image, glyphs warm as after the first image.
void BM_DrawChallenge(benchmark::State& state) {
  rng::SetClock(Counter);
  canvas::MemoryBitmap bitmap(280, 104);
  challenge::DrawChallengeImage(bitmap.Canvas(), "2+9=", 280, 104, TextEncoding::Utf8);
  for (auto _ : state) {
    challenge::DrawChallengeImage(bitmap.Canvas(), "2+9=", 280, 104, TextEncoding::Utf8);
    benchmark::DoNotOptimize(bitmap.Pixels());
  }
}
BENCHMARK(BM_DrawChallenge)->Unit(benchmark::kMicrosecond);

// The same drawing written the plain way, for the ratio.
void BM_DrawChallengePlain(benchmark::State& state) {
  rng::SetClock(Counter);
  canvas::MemoryBitmap bitmap(280, 104);
  reference::DrawChallengeImage(bitmap.Canvas(), "2+9=", 280, 104, TextEncoding::Utf8);
  for (auto _ : state) {
    reference::DrawChallengeImage(bitmap.Canvas(), "2+9=", 280, 104, TextEncoding::Utf8);
    benchmark::DoNotOptimize(bitmap.Pixels());
  }
}
BENCHMARK(BM_DrawChallengePlain)->Unit(benchmark::kMicrosecond);

// The first image of a run: the faces are looked up and every glyph is rendered.
void BM_DrawChallengeColdGlyphs(benchmark::State& state) {
  rng::SetClock(Counter);
  for (auto _ : state) {
    canvas::GlyphCache glyphs;
    canvas::MemoryBitmap bitmap(280, 104, 96, glyphs);
    challenge::DrawChallengeImage(bitmap.Canvas(), "2+9=", 280, 104, TextEncoding::Utf8);
    benchmark::DoNotOptimize(bitmap.Pixels());
  }
}
BENCHMARK(BM_DrawChallengeColdGlyphs)->Unit(benchmark::kMicrosecond);

void BM_Noise(benchmark::State& state) {
  canvas::MemoryBitmap bitmap(280, 104);
  rng::RandSeed = 1;
  for (auto _ : state) {
    challenge::DrawNoise(bitmap.Canvas(), 280, 104);
    benchmark::DoNotOptimize(bitmap.Pixels());
  }
}
BENCHMARK(BM_Noise)->Unit(benchmark::kMicrosecond);

void BM_WriteAnswer(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "bq-bench-answer";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "RESULT.txt").string();
  posix::PosixFileOps files;
  for (auto _ : state) WriteAnswerFile(files, path, " 11 ");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
