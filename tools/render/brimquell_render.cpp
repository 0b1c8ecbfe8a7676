// brimquell-render: draws the challenge for a text to a PNG file, exactly as
// the window would with a given clock, so that anyone can look at an image
// and the golden tests have a source.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/glyph_cache.h"
#include "canvas/memory_canvas.h"
#include "canvas/png_file.h"
#include "challenge/drawing.h"
#include "challenge/random.h"

namespace {

// Parses the command line, makes sure the font has a face, then draws the text into a bitmap in
// memory and writes that as a PNG. The drawing code takes its clock from SimulatedClock, whose
// state g_clock is set from --seed, so both must be in place before the drawing starts. The exit
// code is 0 on success or after --help, 2 for bad arguments and 1 when the font or the output file
// fails.
constexpr char kUsage[] =
    "usage: brimquell-render [--seed N] [--size WxH] [--ppi P] TEXT OUT.png\n"
    "  --seed N    the clock's first reading (default 1); every reseed then reads the\n"
    "              next value of N, N+s, N+2s, ... like a running counter\n"
    "  --size WxH  the image size in pixels (default 280x104, the window's image)\n"
    "  --ppi P     pixels per inch: the font sizes and the characters' pitch (default 96)\n";

// A counter that advances by a fixed odd stride on every reading.
std::uint32_t g_clock = 1;
// Being odd, the stride takes the 32-bit counter through every value before one repeats. From seed
// 1 the readings are 1, 0x9E3779BA, then 0x3C6EF373 after wrapping.
constexpr std::uint32_t kClockStride = 0x9E3779B9u;
// Returns the value from before the step, so the first reading is the seed itself.
std::uint32_t SimulatedClock() {
  const std::uint32_t now = g_clock;
  g_clock += kClockStride;
  return now;
}

// Takes null for a missing argument and leaves *out alone on failure. A leading minus is refused
// because strtoul would accept it and wrap the value.
bool ParseUnsigned(const char* s, unsigned long max, unsigned long* out) {
  if (!s || !*s || *s == '-') return false;
  // strtoul sets errno on overflow but does not clear it on success, so an old error would look
  // like a new one.
  errno = 0;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s, &end, 10);
  if (errno || *end || v > max) return false;
  *out = v;
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "brimquell-render: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long seed = 1, width = 280, height = 104, ppi = 96;
  const char* text = nullptr;
  const char* out = nullptr;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" is an ordinary argument, and so is anything after "--", which lets TEXT begin
    // with a dash.
    const bool option = !options_done && a.size() > 1 && a[0] == '-';
    if (option && a == "--") {
      options_done = true;
    } else if (option && (a == "-h" || a == "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (option && a == "--seed") {
      if (!ParseUnsigned(i + 1 < argc ? argv[++i] : nullptr, 0xFFFFFFFFul, &seed))
        return Fail("--seed takes a number from 0 to 4294967295");
    } else if (option && a == "--size") {
      const char* v = i + 1 < argc ? argv[++i] : nullptr;
      // Splits at the first x; a second one, as in 280x104x3, stays in the height and fails to
      // parse.
      const char* x = v ? std::strchr(v, 'x') : nullptr;
      if (!x) return Fail("--size takes WxH, for example 280x104");
      const std::string w(v, x);
      if (!ParseUnsigned(w.c_str(), 16384, &width) || !ParseUnsigned(x + 1, 16384, &height) ||
          width == 0 || height == 0)
        return Fail("--size takes WxH with each side from 1 to 16384");
    } else if (option && a == "--ppi") {
      if (!ParseUnsigned(i + 1 < argc ? argv[++i] : nullptr, 2400, &ppi) || ppi < 24)
        return Fail("--ppi takes a number from 24 to 2400");
    } else if (option) {
      return Fail("unknown option " + a);
    } else if (!text) {
      text = argv[i];
    } else if (!out) {
      out = argv[i];
    } else {
      return Fail("too many arguments");
    }
  }
  if (!text || !out) return Fail("TEXT and OUT.png are required");

  // Without a face the picture would lack its characters: no picture at all then.
  const std::string family = bq::TFont().Name;
  if (bq::canvas::GlyphCache::Shared().FacePath(family, 0).empty()) {
    std::fprintf(stderr,
                 "brimquell-render: no usable font: fontconfig finds no face for \"%s\" "
                 "(see FONTCONFIG_FILE and the installed fonts)\n",
                 family.c_str());
    return 1;
  }

  // The cast loses nothing, as --seed was limited to 32 bits.
  g_clock = static_cast<std::uint32_t>(seed);
  bq::rng::SetClock(SimulatedClock);
  bq::canvas::MemoryBitmap bitmap(static_cast<int>(width), static_cast<int>(height),
                                  static_cast<int>(ppi));
  bq::challenge::DrawChallengeImage(bitmap.Canvas(), text, bitmap.Width(), bitmap.Height(),
                                    bq::TextEncoding::Utf8);
  std::string error;
  if (!bq::canvas::WritePng(out, bitmap.Width(), bitmap.Height(), bitmap.Pixels(), &error)) {
    std::fprintf(stderr, "brimquell-render: cannot write %s: %s\n", out, error.c_str());
    return 1;
  }
  return 0;
}
