// The memory canvas: exact fills, pixels and lines, monochrome glyphs placed
// by the GDI cell rule, and the whole challenge against a golden image.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "canvas/memory_canvas.h"
#include "canvas/png_file.h"
#include "challenge/drawing.h"
#include "challenge/random.h"
#include "tests/support/files.h"
#include "tests/support/reference_drawing.h"
#include "tests/support/scoped_clock.h"

namespace bq::canvas {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// The bitmap as rows of '.' (white) and '#' (anything else).
std::string Picture(const MemoryBitmap& b) {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) s += b.At(x, y) == kWhite ? '.' : '#';
    s += '\n';
  }
  return s;
}

TEST(MemoryCanvas, FillCoversTheRectangleWithoutItsRightAndBottomEdges) {
  MemoryBitmap b(6, 4);
  TCanvas& c = b.Canvas();
  c.Brush.Color = RGB(1, 2, 3);
  c.FillRect({1, 1, 4, 3});
  EXPECT_EQ(Picture(b), "......\n.###..\n.###..\n......\n");
  EXPECT_EQ(b.At(1, 1), 0x010203u) << "0x00BBGGRR in, 0x00RRGGBB stored";
  c.FillRect({-5, -5, 100, 100});  // clipped to the bitmap
  EXPECT_EQ(Picture(b), "######\n######\n######\n######\n");
  EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 6, 4}));
}

TEST(MemoryCanvas, SetPixelIgnoresPointsOutside) {
  MemoryBitmap b(3, 2);
  b.Canvas().SetPixel(2, 1, RGB(255, 0, 0));
  for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}}) b.Canvas().SetPixel(x, y, 0);
  EXPECT_EQ(Picture(b), "...\n..#\n");
  EXPECT_EQ(b.At(2, 1), 0xFF0000u);
}

TEST(MemoryCanvas, LinesLeaveOutTheirEndPoint) {
  const struct {
    TPoint from, to;
    const char* picture;
  } cases[] = {
      {{0, 0}, {5, 0}, "#####.\n......\n......\n"},
      {{5, 2}, {0, 2}, "......\n......\n.#####\n"},
      {{0, 0}, {3, 3}, "#.....\n.#....\n..#...\n"},
      {{1, 0}, {1, 2}, ".#....\n.#....\n......\n"},
      {{2, 1}, {2, 1}, "......\n......\n......\n"},
      {{0, 0}, {6, 2}, "##....\n..###.\n.....#\n"},   // nearest pixel to y = x / 3
      {{-3, 1}, {9, 1}, "......\n######\n......\n"},  // clipped at both ends
  };
  for (const auto& t : cases) {
    MemoryBitmap b(6, 3);
    TCanvas& c = b.Canvas();
    c.Pen.Color = RGB(0, 0x80, 0);
    c.MoveTo(t.from.X, t.from.Y);
    c.LineTo(t.to.X, t.to.Y);
    EXPECT_EQ(Picture(b), t.picture)
        << t.from.X << "," << t.from.Y << " to " << t.to.X << "," << t.to.Y;
    EXPECT_EQ(c.PenPos, t.to);
  }
}

TEST(Glyphs, RealFacesForEveryStyle) {
  GlyphCache& g = GlyphCache::Shared();
  std::set<std::string> paths;
  for (TFontStyles s : {0u, unsigned(fsBold), unsigned(fsItalic), unsigned(fsBold | fsItalic)}) {
    const std::string p = g.FacePath("MS Sans Serif", s);
    ASSERT_FALSE(p.empty()) << "no face for style " << s;
    paths.insert(p);
  }
  EXPECT_EQ(paths.size(), 4u) << "bold and italic are faces of their own, not synthesised";
}

TEST(Glyphs, CellHeightsFollowTheGdiRuleAt96Ppi) {
  // Sizes 20 to 29 points are characters of 27 to 39 pixels; their cells are
  // round(1901 px / 2048) + round(483 px / 2048) for DejaVu Sans, as under Wine.
  const int expected[10] = {31, 33, 34, 36, 38, 39, 40, 41, 43, 45};
  MemoryBitmap b(10, 10);
  for (int size = 20; size <= 29; ++size) {
    b.Canvas().Font.Size = size;
    for (TFontStyles s : {0u, unsigned(fsBold), unsigned(fsBold | fsItalic)}) {
      b.Canvas().Font.Style = s;
      EXPECT_EQ(b.Canvas().TextHeight("W"), expected[size - 20]) << size << " pt";
    }
  }
  MemoryBitmap hi(10, 10, 144);
  hi.Canvas().Font.Size = 20;  // 40 px at 144 ppi
  EXPECT_EQ(hi.Canvas().TextHeight("W"), 37 + 9);
}

TEST(Glyphs, AreTwoColouredAndStayInsideTheirCell) {
  for (TFontStyles s : {0u, unsigned(fsBold), unsigned(fsBold | fsItalic)}) {
    for (int size : {20, 24, 29}) {
      for (const char* ch : {"W", "g", "9", "=", "\xd0\xb4"}) {
        MemoryBitmap b(80, 80);
        TCanvas& c = b.Canvas();
        c.Brush.Style = TBrushStyle::bsClear;
        c.Font.Size = size;
        c.Font.Style = s;
        c.Font.Color = RGB(0x12, 0x9F, 0);
        const int h = c.TextHeight(ch);
        c.TextOut(20, 10, ch);
        int ink = 0;
        for (int y = 0; y < 80; ++y) {
          for (int x = 0; x < 80; ++x) {
            const std::uint32_t p = b.At(x, y);
            if (p == kWhite) continue;
            ASSERT_EQ(p, 0x129F00u) << "anti-aliased pixel in " << ch;
            EXPECT_GE(y, 10);
            EXPECT_LT(y, 10 + h) << ch << " outside its cell";
            ++ink;
          }
        }
        EXPECT_GT(ink, 20) << ch << " drew nothing";
      }
    }
  }
}

TEST(Glyphs, ASolidBrushPaintsTheCellBehind) {
  MemoryBitmap b(60, 60);
  TCanvas& c = b.Canvas();
  c.Font.Size = 20;
  c.Brush.Style = TBrushStyle::bsSolid;
  c.Brush.Color = RGB(0, 0, 255);
  c.TextOut(0, 0, "i");
  EXPECT_EQ(b.At(0, 0), 0x0000FFu);
  EXPECT_EQ(b.At(0, c.TextHeight("i") - 1), 0x0000FFu);
  EXPECT_EQ(b.At(0, c.TextHeight("i")), kWhite);
}

TEST(Glyphs, ATextIsWalkedLikeTheChallengeWalksIt) {
  // A byte that starts no well-formed sequence is a Latin-1 character of its
  // own, as it is a cell of its own in the challenge: each raw text draws
  // exactly like the well-formed UTF-8 of the characters it stands for.
  const struct {
    const char* raw;
    const char* as;
  } cases[] = {
      {"\xC0\x80x", "\xC3\x80\xC2\x80x"},                          // an overlong NUL
      {"\xED\xA0\x80x", "\xC3\xAD\xC2\xA0\xC2\x80x"},              // a surrogate
      {"\xF8\x88\x80\x80x", "\xC3\xB8\xC2\x88\xC2\x80\xC2\x80x"},  // a lead byte never valid
      {"\xD0\xB4\xE2\x82", "\xD0\xB4\xC3\xA2\xC2\x82"},            // cut short at the end
  };
  auto draw = [](const char* text) {
    MemoryBitmap b(240, 50);
    b.Canvas().Brush.Style = TBrushStyle::bsClear;
    b.Canvas().Font.Size = 20;
    b.Canvas().TextOut(4, 4, text);
    return std::vector<std::uint32_t>(b.Pixels(), b.Pixels() + 240 * 50);
  };
  for (const auto& c : cases) {
    const auto pixels = draw(c.raw);
    EXPECT_EQ(pixels, draw(c.as)) << c.raw;
    EXPECT_TRUE(
        std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != kWhite; }));
  }
}

TEST(Glyphs, ACellPastTheRightEdgeIsOnlyClipped) {
  // An italic glyph leans back over its origin: a bold italic "J" at 28
  // points from x = 285 reaches column 279 of a 280-wide picture. Whatever a
  // cell starting at or past the edge would paint on a wider picture it paints
  // here, cut at the edge; from an em past the edge on, nothing reaches back.
  MemoryBitmap j(280, 104);
  j.Canvas().Brush.Style = TBrushStyle::bsClear;
  j.Canvas().Font.Style = fsBold | fsItalic;
  j.Canvas().Font.Size = 28;
  j.Canvas().TextOut(285, 20, "J");
  int column279 = 0;
  for (int y = 0; y < 104; ++y) column279 += j.At(279, y) != kWhite;
  EXPECT_GT(column279, 0) << "the J's hook must show in the last column";

  for (int size = 20; size <= 29; ++size) {
    const int em = PointsToPixels(size, 96);
    for (TFontStyles s : {0u, unsigned(fsBold), unsigned(fsBold | fsItalic)}) {
      for (int x : {280, 281, 285, 292, 280 + em - 1}) {
        MemoryBitmap cut(280, 104), wide(280 + 2 * em, 104);
        for (MemoryBitmap* b : {&cut, &wide}) {
          TCanvas& c = b->Canvas();
          c.Brush.Style = TBrushStyle::bsClear;
          c.Font.Size = size;
          c.Font.Style = s;
          for (int ch = 0x21; ch < 0x7F; ++ch) c.TextOut(x, 20, std::string(1, char(ch)));
        }
        for (int y = 0; y < 104; ++y) {
          for (int col = 0; col < 280; ++col) {
            ASSERT_EQ(cut.At(col, y), wide.At(col, y))
                << size << " pt style " << s << " from x " << x << ": at " << col << "," << y;
          }
        }
        if (x == 280 + em - 1) {
          for (int y = 0; y < 104; ++y) ASSERT_EQ(wide.At(279, y), kWhite) << "reached an em back";
        }
      }
    }
  }
}

// The counting clocks below move a golden-ratio step per reading.
constexpr std::uint32_t kStride = 0x9E3779B9u;

TEST(Challenge, NoCharacterOrLinePixelHasBlue) {
  // Replaying the same first clock reading gives the noise alone; every pixel
  // where the whole drawing differs from it is a character or a line.
  test::ScopedClock clock(0, kStride);
  for (std::uint32_t run = 0; run < 20; ++run) {
    MemoryBitmap full(280, 104), noise(280, 104);
    clock.Set(run * 7919);
    challenge::DrawChallengeImage(full.Canvas(), "2+9=abcWQ", 280, 104, TextEncoding::Utf8);
    clock.Set(run * 7919);
    rng::Randomize();
    challenge::FillGround(noise.Canvas());
    challenge::DrawNoise(noise.Canvas(), 280, 104);
    int drawn = 0;
    for (int y = 0; y < 104; ++y) {
      for (int x = 0; x < 280; ++x) {
        const std::uint32_t p = full.At(x, y);
        if (p == noise.At(x, y)) continue;
        ASSERT_EQ(p & 0xFF, 0u) << "blue at " << x << "," << y;
        ++drawn;
      }
    }
    EXPECT_GT(drawn, 500);
  }
}

TEST(Challenge, EqualsThePlainPerPixelDrawing) {
  test::ScopedClock clock(0, kStride);
  const struct { int w, h; } sizes[] = {{280, 104}, {1, 1}, {3, 5}, {7, 3}, {33, 17}, {420, 156}};
  for (const auto& size : sizes) {
    for (std::uint32_t seed : {1u, 2u, 77u, 0xFFFFFFFFu, 0x80000000u}) {
      MemoryBitmap fast(size.w, size.h), plain(size.w, size.h);
      clock.Set(seed);
      challenge::DrawChallengeImage(fast.Canvas(), "2+9=Ж", size.w, size.h, TextEncoding::Utf8);
      const std::uint32_t fast_state = rng::RandSeed;
      clock.Set(seed);
      reference::DrawChallengeImage(plain.Canvas(), "2+9=Ж", size.w, size.h, TextEncoding::Utf8);
      EXPECT_EQ(rng::RandSeed, fast_state) << size.w << "x" << size.h << " seed " << seed;
      ASSERT_TRUE(std::equal(fast.Pixels(), fast.Pixels() + size.w * size.h, plain.Pixels()))
          << size.w << "x" << size.h << " seed " << seed;
    }
  }
}

TEST(Challenge, AMegabyteTextDrawsLikeItsVisiblePart) {
  // With a clock that never moves every character gets the same draws, and so
  // do the lines; whatever lies past the right edge must leave no trace.
  test::ScopedClock clock(0x2468ACE0u);
  MemoryBitmap huge(280, 104), visible(280, 104);
  challenge::DrawChallengeImage(huge.Canvas(), std::string(1 << 20, 'W'), 280, 104,
                                TextEncoding::Utf8);
  challenge::DrawChallengeImage(visible.Canvas(), std::string(19, 'W'), 280, 104,
                                TextEncoding::Utf8);
  EXPECT_TRUE(std::equal(huge.Pixels(), huge.Pixels() + 280 * 104, visible.Pixels()));
}

TEST(Challenge, TheRenderToolComposesForEveryDensity) {
  // At each density the picture is the window's image at that density, and it
  // is the plain drawing's: the cells at round(15 * i * ppi / 96), every draw
  // as at 96 ppi.
  const struct {
    int ppi, w, h;
  } densities[] = {{96, 280, 104}, {120, 350, 130}, {144, 420, 156}, {192, 560, 208}};
  // What the tool made stays under build/artifacts/ to be looked at.
  const std::filesystem::path dir = BQ_ARTIFACTS_DIR;
  std::filesystem::create_directories(dir);
  for (const auto& d : densities) {
    const std::string out = (dir / ("density-" + std::to_string(d.ppi) + ".png")).string();
    const std::string cmd = std::string(BQ_RENDER_TOOL) + " --seed 7 --ppi " +
                            std::to_string(d.ppi) + " --size " + std::to_string(d.w) + "x" +
                            std::to_string(d.h) + " 2+9=WWWWWWWWWWWWWWW " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    int w = 0, h = 0;
    std::vector<std::uint32_t> got;
    std::string error;
    ASSERT_TRUE(ReadPng(out, &w, &h, &got, &error)) << error;
    ASSERT_EQ(w, d.w);
    ASSERT_EQ(h, d.h);
    MemoryBitmap plain(d.w, d.h, d.ppi);
    // The tool's clock reads its seed first, then one stride further each time.
    test::ScopedClock clock(7 - kStride, kStride);
    reference::DrawChallengeImage(plain.Canvas(), "2+9=WWWWWWWWWWWWWWW", d.w, d.h,
                                  TextEncoding::Utf8);
    int differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i) differ += got[i] != plain.Pixels()[i];
    EXPECT_EQ(differ, 0) << d.ppi << " ppi; look at " << out;
  }
}

TEST(Challenge, MatchesTheGoldenImage) {
  // What the render tool made stays under build/artifacts/ when it differs,
  // with a picture of where: the differing pixels red on a faded golden image.
  const std::filesystem::path dir = BQ_ARTIFACTS_DIR;
  const std::string out = (dir / "challenge-seed1.png").string();
  const std::string diff = (dir / "challenge-seed1-diff.png").string();
  std::filesystem::create_directories(dir);
  std::filesystem::remove(diff);
  const std::string cmd = std::string(BQ_RENDER_TOOL) + " --seed 1 2+9= " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int w = 0, h = 0, gw = 0, gh = 0;
  std::vector<std::uint32_t> got, want;
  std::string error;
  ASSERT_TRUE(ReadPng(out, &w, &h, &got, &error)) << error;
  ASSERT_TRUE(ReadPng(std::string(BQ_GOLDEN_DIR) + "/challenge-seed1.png", &gw, &gh, &want, &error))
      << error;
  ASSERT_EQ(w, 280) << "see " << out;
  ASSERT_EQ(h, 104) << "see " << out;
  ASSERT_EQ(gw, w);
  ASSERT_EQ(gh, h);
  int differ = 0;
  std::vector<std::uint32_t> where(want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    differ += got[i] != want[i];
    where[i] = got[i] != want[i] ? 0xFF0000u : 0xC0C0C0u | (want[i] >> 2 & 0x3F3F3Fu);
  }
  if (differ == 0)
    std::filesystem::remove(out);
  else
    ASSERT_TRUE(WritePng(diff, w, h, where.data(), &error)) << error;
  EXPECT_EQ(differ, 0) << "pixels differ from the golden image; look at " << out << " and " << diff;
}

// The render tool under a fontconfig configuration that lists only `font_dir`
// (none when empty): its exit status (-1 for a crash) and what it printed.
int RenderWithFonts(const test::TempDir& dir, const std::string& font_dir, std::string* output) {
  const std::string conf = dir / "fonts.conf";
  test::WriteFile(conf,
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                  "<fontconfig>" +
                      (font_dir.empty() ? "" : "<dir>" + font_dir + "</dir>") + "<cachedir>" +
                      (dir / "cache") + "</cachedir></fontconfig>\n");
  const std::string cmd =
      "FONTCONFIG_FILE='" + conf + "' " + BQ_RENDER_TOOL + " 2+9= '" + (dir / "out.png") + "' 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) *output += buf;
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RenderTool, WithNoFontAtAllSaysSoAndFailsWithoutAPicture) {
  test::TempDir dir;
  std::string output;
  EXPECT_EQ(RenderWithFonts(dir, "", &output), 1) << output;
  EXPECT_NE(output.find("no usable font"), std::string::npos) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
}

TEST(RenderTool, AnyOtherFaceAloneStillDrawsTheCharacters) {
  test::TempDir dir;
  const std::string fonts = dir / "fonts";
  std::filesystem::create_directory(fonts);
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                             fonts + "/DejaVuSerif.ttf");
  std::string output;
  ASSERT_EQ(RenderWithFonts(dir, fonts, &output), 0) << output;
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  std::string error;
  ASSERT_TRUE(ReadPng(dir / "out.png", &w, &h, &pixels, &error)) << error;
  // Characters and lines have no blue; noise has, mostly. Characters make far
  // more blue-free pixels than three lines alone.
  const auto blue_free =
      std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p & 0xFF) == 0; });
  EXPECT_GT(blue_free, 3 * 280 + 100);
}

}  // namespace
}  // namespace bq::canvas
