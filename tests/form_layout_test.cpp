// The challenge window's layout on the headless backend: where it opens
// beside the caller or on a monitor, its designed controls, and how it and
// its glyphs and icons scale with the screen's density.
#include <gtest/gtest.h>

#include <optional>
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

// The caller is the window in the foreground as the program starts. The window opens 80 pixels
// right of the caller's left edge and 150 below its top, an offset the table of cases further down
// relies on as well.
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
  // Each monitor gives its full rectangle, then its work area, then whether it is the primary one.
  // Here a panel takes the top 30 rows, so a window centred on the full rectangle would fail the
  // check of Top.
  platform.monitors = {{{0, 0, 1280, 1024}, {0, 30, 1280, 1024}, true}};
  for (WindowHandle caller : {WindowHandle(0), WindowHandle(0x999)}) {  // none; gone
    platform.foreground = caller;
    TNolt* f = app.CreateForm<TNolt>();
    EXPECT_EQ(f->Left(), (1280 - 286) / 2);
    // The work area is 1024 - 30 = 994 rows high; (994 - 169) / 2 is 412 in whole numbers, so the
    // top is 442.
    EXPECT_EQ(f->Top(), 30 + (994 - 169) / 2);
  }
}

// Beside the caller where all of the window shows; where some of it would be
// cut off, moved by the least distance onto the work area of the monitor
// that shows most of it, or of the caller's monitor when none shows any.
TEST_F(Form, OpensBesideTheCallerMovedOnlyAsFarAsItTakesToShowWhole) {
  const TMonitor small{{0, 0, 640, 480}, {0, 0, 640, 480}, true};
  const TMonitor left{{0, 0, 1280, 800}, {0, 0, 1280, 800}, true};
  const TMonitor right{{1280, 0, 3200, 1080}, {1280, 0, 3200, 1080}, false};
  const TMonitor portrait{{0, 0, 800, 1280}, {0, 0, 800, 1280}, true};
  const TMonitor paneled{{0, 0, 1024, 768}, {0, 30, 1024, 740}, true};
  // Smaller than the 286 x 169 window in both directions, so no move can show all of it.
  const TMonitor tiny{{0, 0, 200, 100}, {0, 0, 200, 100}, true};
  // Unless moved, the window stands at the caller's left + 80 and top + 150: a caller at 100, 200
  // gives 180, 350. Across the seam, a caller at 1150, 700 gives 1230, 850; the left monitor ends
  // at row 800, so the first 50 columns would be cut and the window moves right to 1280. In the
  // primary row that monitor is listed second, so it has to be found by its flag and not by its
  // position.
  const struct {
    const char* what;
    std::vector<TMonitor> monitors;
    TRect caller;
    int left, top;
  } cases[] = {
      {"whole on the screen: exactly beside", {paneled}, {100, 200, 500, 400}, 180, 350},
      {"640 x 480, the bottom rows cut", {small}, {100, 250, 500, 450}, 180, 480 - 169},
      {"side by side, the shorter monitor's bottom edge",
       {left, right},
       {300, 600, 700, 700},
       380,
       800 - 169},
      {"portrait, the button bar off the bottom",
       {portrait},
       {100, 1000, 500, 1100},
       180,
       1280 - 169},
      {"the caller partly off the left edge", {left}, {-200, 300, 100, 500}, 0, 450},
      {"partly off the top", {left}, {200, -200, 500, 0}, 280, 0},
      {"under a panel at the top", {paneled}, {0, -140, 300, 0}, 80, 30},
      {"in the bottom-right corner: into the corner",
       {paneled},
       {1000, 700, 1024, 768},
       1024 - 286,
       740 - 169},
      {"across the seam of two monitors: nothing is cut",
       {left, right},
       {1100, 100, 1500, 400},
       1180,
       250},
      {"across the seam, mostly on the second", {left, right}, {1150, 700, 1300, 800}, 1280, 850},
      {"off every monitor: onto the caller's",
       {left, right},
       {3000, 1000, 3200, 1080},
       3200 - 286,
       1080 - 169},
      {"caller and window off every monitor: onto the primary",
       {right, left},
       {-900, -700, -800, -600},
       0,
       0},
      {"larger than the work area: its top-left corner on it", {tiny}, {50, 50, 100, 80}, 0, 0},
  };
  for (const auto& c : cases) {
    platform.monitors = c.monitors;
    // The same handle gets a new rectangle for each case, so only the geometry differs between
    // them.
    platform.windows[kCaller] = c.caller;
    TNolt* f = app.CreateForm<TNolt>();
    EXPECT_EQ(f->Left(), c.left) << c.what;
    EXPECT_EQ(f->Top(), c.top) << c.what;
  }
}

// A change of the monitors while the window is up fits it again from where
// it is, the place the user dragged it to included, and only if it is cut.
TEST_F(Form, IsFittedAgainWhenTheMonitorsChange) {
  const TMonitor landscape{{0, 0, 1280, 800}, {0, 0, 1280, 800}, true};
  const TMonitor rotated{{0, 0, 800, 1280}, {0, 0, 800, 1280}, true};
  // The monitor keeps its size and only the work area shrinks, so a fit that compared full
  // rectangles would miss this change.
  const TMonitor panel_on_the_left{{0, 0, 1280, 800}, {40, 0, 1280, 800}, true};
  const TMonitor second{{1280, 0, 3200, 1080}, {1280, 0, 3200, 1080}, false};
  const struct {
    const char* what;
    std::vector<TMonitor> before, after;
    // Empty when the user has not moved the window, which then is still where it opened.
    std::optional<TPoint> dragged_to;
    int left, top;
  } cases[] = {
      {"a rotation cuts its right side", {landscape}, {rotated}, {}, 800 - 286, 550},
      {"a rotation that leaves it whole", {landscape}, {rotated}, TPoint{100, 300}, 100, 300},
      {"dragged, then the rotation cuts it",
       {landscape},
       {rotated},
       TPoint{900, 100},
       800 - 286,
       100},
      {"a panel takes the space it is on",
       {landscape},
       {panel_on_the_left},
       TPoint{10, 100},
       40,
       100},
      {"the monitor it was dragged to is gone",
       {landscape, second},
       {landscape},
       TPoint{2000, 900},
       1280 - 286,
       800 - 169},
  };
  for (const auto& c : cases) {
    platform.monitors = c.before;
    // This caller puts the window at 772, 550, reaching to 1058, 719, whole on the 1280 x 800
    // screen. Once rotated, the screen is 800 wide: left becomes 800 - 286 = 514, while 550 stays
    // because the height now has room to spare.
    platform.windows[kCaller] = {692, 400, 900, 500};
    TNolt& f = Start();
    ASSERT_EQ(f.Left(), 772) << c.what;
    // Set only after the opening position is checked, and before the change, which must start from
    // the dragged place.
    platform.dragged_to = c.dragged_to;
    platform.ChangeMonitors(c.after);
    EXPECT_EQ(f.Left(), c.left) << c.what;
    EXPECT_EQ(f.Top(), c.top) << c.what;
    f.Hide();
  }
}

TEST_F(Form, HasTheDesignedControls) {
  TNolt& f = Start();
  std::vector<std::string> names;
  for (const auto& c : f.Components()) names.push_back(c->Name());
  // The comparison covers order and number too, so adding, removing or reordering a control means
  // changing this list.
  EXPECT_EQ(names, (std::vector<std::string>{"Panel5", "SpeedButton1", "SpeedButton2", "Edit1",
                                             "Panel1", "Panel4", "Panel3", "Image1", "Timer1"}));
  EXPECT_EQ(f.SpeedButton1->Hint, "Обновить изображение");
  EXPECT_EQ(f.SpeedButton2->Hint, "Подтвержаю");
  // Colours are 0x00BBGGRR: red is 0xFF here and blue 0xF0.
  EXPECT_EQ(f.Edit1->Color, 0x00F0FBFFu);
  EXPECT_EQ(f.Panel1->Font.Color, clWhite);
  EXPECT_EQ(f.Panel3->Color, 11696987u);
  EXPECT_EQ(f.Edit1->FormRect(), (TRect{4, 138, 180, 157}));
  EXPECT_EQ(f.SpeedButton2->FormRect(), (TRect{251, 131, 283, 163}));
  // 280 x 104, the size of the challenge picture at 96 ppi.
  EXPECT_EQ(f.Image1->FormRect(), (TRect{3, 25, 283, 129}));
}

TEST_F(Form, ScalesWithThePixelsPerInch) {
  platform.ppi = 144;
  TNolt& f = Start();
  EXPECT_EQ(f.ClientWidth(), 429);
  // 169 * 1.5 is 253.5, and halves round up.
  EXPECT_EQ(f.ClientHeight(), 254);
  // The corner 3, 25 scales to 4.5, 37.5 and rounds to 5, 38. The panels below must meet the
  // picture's edges exactly, at 194 and 425, or rounding would leave a gap or an overlap.
  EXPECT_EQ(f.Image1->BoundsRect(), (TRect{5, 38, 425, 194}));  // 420 x 156
  EXPECT_EQ(f.Panel5->BoundsRect(), (TRect{0, 194, 429, 254}));
  EXPECT_EQ(f.Panel4->BoundsRect(), (TRect{425, 38, 429, 194}));
  EXPECT_EQ(f.Left(), 180) << "the placement is in screen pixels, not scaled";
  platform.FireTimers();
  // The picture is drawn at the scaled size, 280 x 104 times 1.5, not drawn small and stretched.
  EXPECT_TRUE(Logged("bitmap 420x156"));
}

// The glyphs are drawn for 96, 144 and 192 ppi; each density gets the size
// nearest to 32 px scaled, the smaller of two as near, never one stretched.
class Density : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(Density, TheButtonsGetTheGlyphSizeDrawnForIt) {
  const auto [ppi, size] = GetParam();
  // Locals are destroyed in reverse order, so the application goes before the platform it uses,
  // and the platform before its file operations.
  posix::PosixFileOps files;
  NullPlatform platform(files);
  platform.ppi = ppi;
  TApplication app(platform);
  Application = &app;
  TNolt* f = app.CreateForm<TNolt>();
  for (const TSpeedButton* b : {f->SpeedButton1, f->SpeedButton2}) {
    // An assertion, because the lines below dereference the glyph.
    ASSERT_TRUE(b->Glyph) << b->Name();
    EXPECT_EQ(b->Glyph->width, size) << b->Name() << " at " << ppi << " ppi";
    EXPECT_EQ(b->Glyph->height, size);
  }
  EXPECT_EQ(f->SpeedButton1->Glyph->bits_per_pixel, 32);
  EXPECT_EQ(f->SpeedButton2->Glyph->bits_per_pixel, 24);
  // The application is a local, so the global pointer to it is cleared before it goes.
  Application = nullptr;
}

// The values sit around the switching points. 120 ppi wants 40 px, as near to 32 as to 48, and
// gets 32; 130 wants 43.3 and gets 48; 168 wants 56, another tie, and gets 48. 288 wants 96 and
// gets 64, the largest there is.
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
  // 16 px at 144 ppi is 16 * 144 / 96 = 24, the third size. Comparing addresses shows that the
  // result is the table's own entry and not a copy.
  EXPECT_EQ(&ui::NearestSize(icons, 16, 144), &icons.sizes[2]) << "24 px";
  EXPECT_EQ(ui::NearestSize({}, 32, 96).width, 0) << "no sizes: an empty picture";
}

}  // namespace
}  // namespace bq
