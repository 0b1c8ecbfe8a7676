// The challenge window's layout on the headless backend: where it opens
// beside the caller or on a monitor, its designed controls, and how it and
// its glyphs and icons scale with the screen's density.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "backends/null/null_platform.h"
#include "backends/posix/posix_file_ops.h"
#include "tests/support/form_fixture.h"
#include "ui/UBrimquell.h"
#include "ui/pictures.h"

namespace bq {
namespace {

using null::NullPlatform;
using test::Form;
using test::kCaller;

// The form opens at a fixed offset from the caller's top-left corner, 80 to the right and 150
// down, as the table further down shows: a caller at 900,600 gives 980,750.
TEST_F(Form, OpensBesideTheCallerWindow) {
  TNolt& f = Start();
  EXPECT_EQ(LaunchSettings.CallerWindow, kCaller);
  EXPECT_EQ(f.Left(), 180);
  EXPECT_EQ(f.Top(), 350);
  EXPECT_EQ(f.ClientWidth(), 286);
  EXPECT_EQ(f.ClientHeight(), 169);
  EXPECT_EQ(f.BorderStyle, TFormBorderStyle::bsNone);
}

TEST_F(Form, WithoutAUsableCallerOpensInTheMiddleOfTheWorkArea) {
  // The work area starts at 30 while the monitor starts at 0, so the two have different middles:
  // 30 + 825 / 2 gives 442, the monitor's own bounds would give 427.
  platform.monitors = {{{0, 0, 1280, 1024}, {0, 30, 1280, 1024}, true}};
  for (WindowHandle caller : {WindowHandle(0), WindowHandle(0x999)}) {  // none; gone
    platform.foreground = caller;
    TNolt* f = app.CreateForm<TNolt>();
    EXPECT_EQ(f->Left(), (1280 - 286) / 2);
    EXPECT_EQ(f->Top(), 30 + (994 - 169) / 2);
  }
}

// Beside the caller even partly off the screen; only where no monitor would
// show any of the window, in the middle of the monitor that shows most of the
// caller, or of the primary one.
TEST_F(Form, ThePlaceBesideTheCallerIsKeptUnlessNoMonitorShowsIt) {
  // Each monitor is its bounds, its work area and whether it is the primary one. `shorter` ends at
  // 800, so a window at y = 850 misses it; on `right`, 1080 high, the same window would show and
  // keep its place.
  const TMonitor left{{0, 0, 1024, 768}, {0, 0, 1024, 740}, true};
  const TMonitor right{{1024, 0, 2944, 1080}, {1024, 0, 2944, 1040}, false};
  const TMonitor shorter{{1024, 0, 2944, 800}, {1024, 0, 2944, 780}, false};
  const struct {
    const char* what;
    std::vector<TMonitor> monitors;
    TRect caller;
    int left, top;
  } cases[] = {
      {"partly off the screen: not clamped", {left}, {900, 600, 1000, 700}, 980, 750},
      {"the bottom-right corner",
       {left},
       {1000, 700, 1024, 768},
       (1024 - 286) / 2,
       (740 - 169) / 2},
      {"off every monitor",
       {left, right},
       {5000, 5000, 5400, 5300},
       (1024 - 286) / 2,
       (740 - 169) / 2},
      {"the corner of the second monitor",
       {left, right},
       {2900, 1000, 2944, 1080},
       1024 + (1920 - 286) / 2,
       (1040 - 169) / 2},
      {"across both, mostly on the second",
       {left, shorter},
       {900, 700, 1200, 800},
       1024 + (1920 - 286) / 2,
       (780 - 169) / 2},
      {"the primary listed last",
       {right, left},
       {-900, -700, -100, -100},
       (1024 - 286) / 2,
       (740 - 169) / 2},
      {"beside a caller on the second monitor", {left, right}, {1100, 100, 1500, 400}, 1180, 250},
  };
  // The first case opens at 980,750, below the work area's end at 740 but above the monitor's at
  // 768: visibility goes by the bounds, centring by the work area. In the case across both, the
  // caller covers 124 x 68 pixels of the first monitor and 176 x 100 of the second, so the second
  // is chosen.
  for (const auto& c : cases) {
    platform.monitors = c.monitors;
    platform.windows[kCaller] = c.caller;
    TNolt* f = app.CreateForm<TNolt>();
    EXPECT_EQ(f->Left(), c.left) << c.what;
    EXPECT_EQ(f->Top(), c.top) << c.what;
  }
}

TEST_F(Form, HasTheDesignedControls) {
  TNolt& f = Start();
  std::vector<std::string> names;
  // The whole list is compared in order, the timer included, so adding, renaming or reordering a
  // component fails here.
  for (const auto& c : f.Components()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Panel5", "SpeedButton1", "SpeedButton2", "Edit1",
                                             "Panel1", "Panel4", "Panel3", "Image1", "Timer1"}));
  EXPECT_EQ(f.SpeedButton1->Hint, "Обновить изображение");
  EXPECT_EQ(f.SpeedButton2->Hint, "Подтвержаю");
  EXPECT_EQ(f.Edit1->Color, 0x00F0FBFFu);
  EXPECT_EQ(f.Panel1->Font.Color, clWhite);
  EXPECT_EQ(f.Panel3->Color, 11696987u);
  EXPECT_EQ(f.Edit1->FormRect(), (TRect{4, 138, 180, 157}));
  EXPECT_EQ(f.SpeedButton2->FormRect(), (TRect{251, 131, 283, 163}));
  EXPECT_EQ(f.Image1->FormRect(), (TRect{3, 25, 283, 129}));
}

TEST_F(Form, ScalesWithThePixelsPerInch) {
  // Set before Start, because the form takes its scaled bounds when it is created. At 144 ppi
  // lengths grow by half and halves round up: 169 gives 253.5 and so 254.
  platform.ppi = 144;
  TNolt& f = Start();
  EXPECT_EQ(f.ClientWidth(), 429);
  EXPECT_EQ(f.ClientHeight(), 254);
  EXPECT_EQ(f.Image1->BoundsRect(), (TRect{5, 38, 425, 194}));  // 420 x 156
  EXPECT_EQ(f.Panel5->BoundsRect(), (TRect{0, 194, 429, 254}));
  // Panel4 starts where Image1 ends and takes what is left up to the form's edge: 4 pixels, where
  // its designed 3 scaled alone would round to 5.
  EXPECT_EQ(f.Panel4->BoundsRect(), (TRect{425, 38, 429, 194}));
  EXPECT_EQ(f.Left(), 180) << "the placement is in screen pixels, not scaled";
  platform.FireTimers();
  EXPECT_TRUE(Logged("bitmap 420x156"));
}

// The glyphs are drawn for 96, 144 and 192 ppi; each density gets the size
// nearest to 32 px scaled, the smaller of two as near, never one stretched.
class Density : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(Density, TheButtonsGetTheGlyphSizeDrawnForIt) {
  const auto [ppi, size] = GetParam();
  posix::PosixFileOps files;
  NullPlatform platform(files);
  platform.ppi = ppi;
  TApplication app(platform);
  Application = &app;
  TNolt* f = app.CreateForm<TNolt>();
  for (const TSpeedButton* b : {f->SpeedButton1, f->SpeedButton2}) {
    ASSERT_TRUE(b->Glyph) << b->Name();
    EXPECT_EQ(b->Glyph->width, size) << b->Name() << " at " << ppi << " ppi";
    EXPECT_EQ(b->Glyph->height, size);
  }
  EXPECT_EQ(f->SpeedButton1->Glyph->bits_per_pixel, 32);
  EXPECT_EQ(f->SpeedButton2->Glyph->bits_per_pixel, 24);
  // The application is a local of this test, so the global pointer must not outlive it.
  Application = nullptr;
}

// The wanted size is 32 * ppi / 96. 110 asks for about 37 and gets 32; 120 asks for 40, as far
// from 32 as from 48, and gets the smaller; 168 asks for 56 and gets 48 likewise; 288 asks for 96
// and gets 64, the largest there is.
INSTANTIATE_TEST_SUITE_P(Form, Density,
                         ::testing::Values(std::pair{96, 32}, std::pair{110, 32},
                                           std::pair{120, 32}, std::pair{130, 48},
                                           std::pair{144, 48}, std::pair{168, 48},
                                           std::pair{192, 64}, std::pair{288, 64}));

TEST(PictureSizes, TheIconComesInEverySizeUpTo64) {
  const ui::PictureSizes icons = ui::AppIcons();
  std::vector<int> sizes;
  for (int i = 0; i < icons.count; ++i) {
    sizes.push_back(icons.sizes[i].width);
    EXPECT_EQ(icons.sizes[i].height, icons.sizes[i].width);
    EXPECT_TRUE(icons.sizes[i].mask) << "an icon has its transparency mask";
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64}));
  // Addresses are compared, so NearestSize has to return a reference into the array, not to a
  // copy. 16 px at 144 ppi is 24, the third entry.
  EXPECT_EQ(&ui::NearestSize(icons, 16, 144), &icons.sizes[2]) << "24 px";
  EXPECT_EQ(ui::NearestSize({}, 32, 96).width, 0) << "no sizes: an empty picture";
}

}  // namespace
}  // namespace bq
