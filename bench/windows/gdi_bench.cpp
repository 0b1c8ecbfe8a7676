// The challenge drawing on the Windows program's GDI canvas, timed where it
// runs (under Wine in `make bench`): the whole drawing at the window's
// 280 x 104 and its steps, the plain per-pixel drawing beside it for the
// ratio, and the same drawing with one GDI call per primitive (SetPixelV per
// dot, TextOutA per character) for what the canvas saves. Also a challenge of
// 32,000 characters, near the longest command line Windows passes on. The
// variants must give the same image for the same clock readings; the run says
// so, or fails.
//   gdi_bench [DRAWINGS]   (default 400, after 100 warm-up drawings)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "backends/win32/win32_api.h"
#include "backends/win32/win32_canvas.h"
#include "bench/windows/gdi_calls_canvas.h"
#include "challenge/drawing.h"
#include "challenge/random.h"
#include "tests/support/reference_drawing.h"

namespace {

using namespace bq;
using win32::DibPixels;
using win32::GdiBitmap;
using win32::GdiCallsCanvas;

constexpr int kWidth = 280, kHeight = 104;
constexpr char kText[] = "2+9=";
constexpr int kWarmUp = 100;  // every font size and style realized

std::uint32_t g_clock = 1;
std::uint32_t Counter() { return g_clock += 0x9E3779B9u; }

double Microseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  static const double per_us = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart) / 1e6;
  }();
  return static_cast<double>(to.QuadPart - from.QuadPart) / per_us;
}

struct Figures {
  double median, min, max;
};

Figures Time(int warm_up, int drawings, const std::function<void()>& draw) {
  for (int i = 0; i < warm_up; ++i) draw();
  std::vector<double> us(static_cast<std::size_t>(drawings));
  for (double& t : us) {
    LARGE_INTEGER a, b;
    ::QueryPerformanceCounter(&a);
    draw();
    ::GdiFlush();  // what GDI has queued is part of the drawing
    ::QueryPerformanceCounter(&b);
    t = Microseconds(a, b);
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us.front(), us.back()};
}

void Print(const char* name, const Figures& f) {
  std::printf("  %-46s %10.1f %10.1f %10.1f\n", name, f.median, f.min, f.max);
}

}  // namespace

int main(int argc, char** argv) {
  const int drawings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
  rng::SetClock(Counter);
  constexpr int kPpi = 96;
  GdiBitmap fast(kWidth, kHeight, kPpi), plain(kWidth, kHeight, kPpi), calls(kWidth, kHeight, kPpi);
  if (!fast.Dc() || !plain.Dc() || !calls.Dc()) {
    std::printf("gdi_bench: no DIB section\n");
    return 1;
  }
  GdiCallsCanvas calls_canvas(calls, kPpi);
  TCanvas& canvas = fast.Canvas();
  const std::string long_text(32000, '8');

  auto draw = [&](TCanvas& on, std::string_view text) {
    challenge::DrawChallengeImage(on, text, kWidth, kHeight, TextEncoding::Ansi);
  };
  auto draw_plain = [&] {
    reference::DrawChallengeImage(plain.Canvas(), kText, kWidth, kHeight, TextEncoding::Ansi);
  };

  std::printf("GDI canvas, %d x %d, \"%s\": %d drawings after %d warm-up, microseconds\n", kWidth,
              kHeight, kText, drawings, kWarmUp);
  std::printf("  %-46s %10s %10s %10s\n", "", "median", "min", "max");
  const Figures f = Time(kWarmUp, drawings, [&] { draw(canvas, kText); });
  Print("whole drawing (challenge::DrawChallengeImage)", f);
  const Figures p = Time(kWarmUp, drawings, draw_plain);
  Print("plain drawing (reference::DrawChallengeImage)", p);
  const Figures c = Time(kWarmUp, drawings, [&] { draw(calls_canvas, kText); });
  Print("whole drawing, one GDI call per primitive", c);
  Print("  white ground", Time(kWarmUp, drawings, [&] { challenge::FillGround(canvas); }));
  Print("  noise dots",
        Time(kWarmUp, drawings, [&] { challenge::DrawNoise(canvas, kWidth, kHeight); }));
  Print("  noise dots by SetPixelV",
        Time(kWarmUp, drawings, [&] { challenge::DrawNoise(calls_canvas, kWidth, kHeight); }));
  Print("  without the text (ground, noise, lines)",
        Time(kWarmUp, drawings, [&] { draw(canvas, ""); }));
  Print("32,000 characters", Time(1, 5, [&] { draw(canvas, long_text); }));
  Print("32,000 characters, one GDI call per primitive",
        Time(0, 2, [&] { draw(calls_canvas, long_text); }));
  std::printf("  plain / whole: %.1fx   one GDI call per primitive / whole: %.1fx\n",
              p.median / f.median, c.median / f.median);

  // The figures compare like with like only if the pictures are the same.
  int mismatches = 0;
  for (std::uint32_t seed : {1u, 77u, 0xDEADBEEFu}) {
    g_clock = seed;
    draw(canvas, kText);
    g_clock = seed;
    draw_plain();
    g_clock = seed;
    draw(calls_canvas, kText);
    const auto a = DibPixels(fast);
    if (a.empty() || a != DibPixels(plain) || a != DibPixels(calls)) ++mismatches;
  }
  std::printf("  same image on every variant: %s\n", mismatches ? "NO" : "yes");
  return mismatches ? 1 : 0;
}
