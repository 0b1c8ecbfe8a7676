// The challenge window's logic on the headless backend: what it asks of the
// platform, in what order, and what it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "app/command_line.h"
#include "app/launch_settings.h"
#include "backends/null/null_platform.h"
#include "backends/posix/posix_file_ops.h"
#include "tests/support/files.h"
#include "ui/UBrimquell.h"
#include "ui/layout.h"
#include "ui/pictures.h"

namespace bq {
namespace {

using null::NullBitmap;
using null::NullPlatform;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The platform's log writes this handle in hex, so handing the focus back to the caller reads
// "foreground 0x10" in the tests below.
constexpr WindowHandle kCaller = 0x10;

// Gives each test its own directory, headless platform and application, with one caller window in
// the foreground. The tests drive the form through the platform and then compare the platform's
// log, the recorded canvas and the result file.
class Form : public ::testing::Test {
 protected:
  Form() : platform(files), app(platform) {
    // The form derives the result path from the module's place, so a module in the temporary
    // directory keeps RESULT.txt in there too.
    platform.module_path = dir / "Brimquell";
    // Left, top, right and bottom in screen pixels. The form's expected place, 180,350, is this
    // corner plus 80 and 150.
    platform.windows[kCaller] = {100, 200, 900, 700};
    platform.foreground = kCaller;
    // Application and LaunchSettings are globals shared by the tests in this program, so they are
    // set afresh here, before any form is created, and cleared again in the destructor.
    Application = &app;
    app.Title = "Brimquell";
    LaunchSettings = {};
  }
  ~Form() override {
    // The body of the destructor runs before the members go, so the global is cleared while `app`
    // still exists.
    Application = nullptr;
    LaunchSettings = {};
  }

  // Creates and shows the form as a program start would, but does not fire the timer: a test that
  // needs the picture calls FireTimers itself. The arguments have to be in place before
  // CreateForm, since the form reads them while it is being created.
  TNolt& Start(std::vector<std::string> args = {"Brimquell"}) {
    app.Params = std::move(args);
    TNolt* form = app.CreateForm<TNolt>();
    form->Show();
    // Drops what creating and showing logged, so that a test can compare the log exactly with what
    // its own actions caused.
    platform.log.clear();
    return *form;
  }
  std::string result() const { return dir / "RESULT.txt"; }
  // Looks for one whole line anywhere in the log; tests that care about order or number compare
  // the log itself.
  bool Logged(const std::string& line) const {
    return std::find(platform.log.begin(), platform.log.end(), line) != platform.log.end();
  }
  // Null until the first tick has made a picture, since dynamic_cast passes a null pointer
  // through. Tests that could meet that case assert on it before they read the counts.
  null::RecordingCanvas* Canvas(TNolt& f) {
    auto* b = dynamic_cast<NullBitmap*>(f.Image1->Picture());
    return b ? &b->canvas : nullptr;
  }

  // The order of these members matters: the platform is built on `files` and the application on
  // the platform, and destruction runs the other way, with the directory removed last.
  TempDir dir;
  posix::PosixFileOps files;
  NullPlatform platform;
  TApplication app;
};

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
  // Bounds and work area differ by the 30 rows at the top, which shows which one is used: the
  // middle of the work area is at y = 442, that of the bounds would be 427.
  platform.monitors = {{{0, 0, 1280, 1024}, {0, 30, 1280, 1024}, true}};
  // The foreground window is read when the form is created, so one application can go through both
  // cases. 0x999 is a handle that platform.windows does not hold.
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
  const TMonitor left{{0, 0, 1024, 768}, {0, 0, 1024, 740}, true};
  const TMonitor right{{1024, 0, 2944, 1080}, {1024, 0, 2944, 1040}, false};
  // Takes the place of `right` in the case across both monitors. The window would open at 980,850,
  // which is below 768 on the first monitor and below 800 here, but would still show on a monitor
  // 1080 high.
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
  // A corner at 1000,700 would put the window at 1080,850, off the only monitor, so it goes to
  // 369,285 in the work area. With the caller at -900,-700 no monitor shows caller or window, and
  // the primary is found by its flag, though it is listed last.
  for (const auto& c : cases) {
    platform.monitors = c.monitors;
    platform.windows[kCaller] = c.caller;
    TNolt* f = app.CreateForm<TNolt>();
    EXPECT_EQ(f->Left(), c.left) << c.what;
    EXPECT_EQ(f->Top(), c.top) << c.what;
  }
}

// The answer field is first in the tab order: it has the focus from the
// moment the window appears, so keys typed then are not lost until the tick.
TEST_F(Form, TheAnswerFieldHasTheFocusAsTheWindowAppears) {
  // Start is not used here because it clears the log after Show, and the lines Show writes are
  // what this test compares.
  app.Params = {"Brimquell"};
  TNolt* f = app.CreateForm<TNolt>();
  platform.log.clear();
  f->Show();
  EXPECT_EQ(f->ActiveControl(), f->Edit1);
  EXPECT_EQ(platform.log, (std::vector<std::string>{"show", "focus Edit1"}));
}

TEST_F(Form, TakesChallengeAndCaptionFromTheArguments) {
  const struct {
    std::vector<std::string> args;
    const char* challenge;
    const char* header;
  } cases[] = {
      {{"Brimquell"}, "2+9=", "Решите уравнение:"},
      {{"Brimquell", "7*6="}, "7*6=", "Решите уравнение:"},
      {{"Brimquell", "7*6=", "Enter the code"}, "7*6=", "Enter the code"},
      {{"Brimquell", "7*6=", "Enter the code", "ignored"}, "7*6=", "Enter the code"},
      // An empty quoted first argument: the caption arrives as argument 1.
      {SplitCommandLine("Brimquell \"\" \"Enter the code\""), "Enter the code",
       "Решите уравнение:"},
  };
  for (const auto& c : cases) {
    // Without this reset a value from the case before could stand in for one that the form failed
    // to set.
    LaunchSettings = {};
    app.Params = c.args;
    TNolt* f = app.CreateForm<TNolt>();
    EXPECT_EQ(LaunchSettings.ChallengeText, c.challenge);
    EXPECT_EQ(f->Panel1->Caption(), c.header);
    EXPECT_EQ(LaunchSettings.ResultPath, result());
  }
}

TEST_F(Form, DrawsTheFirstImageOnTheFirstTickOnly) {
  TNolt& f = Start();
  // Nothing is drawn while the form is created and shown; the picture waits for the timer.
  EXPECT_EQ(f.Image1->Picture(), nullptr) << "no image before the tick";
  ASSERT_EQ(platform.EnabledTimers(), std::vector<TTimer*>{f.Timer1});
  EXPECT_EQ(f.Timer1->Interval(), 50);

  platform.FireTimers();
  ASSERT_NE(Canvas(f), nullptr);
  // The timer goes off before anything else, so the drawing is not started a second time by a
  // later tick.
  EXPECT_EQ(platform.log, (std::vector<std::string>{"timer Timer1 off", "focus Edit1",
                                                    "bitmap 280x104", "invalidate Image1"}));
  EXPECT_EQ(Canvas(f)->fills, 1);
  // The drawing hands over one character at a time, so the text arrives as four separate calls.
  EXPECT_EQ(Canvas(f)->texts, (std::vector<std::string>{"2", "+", "9", "="}));

  platform.FireTimers();
  EXPECT_EQ(Canvas(f)->fills, 1) << "the timer fires once per run";
}

TEST_F(Form, RefreshRedrawsAndKeepsTheTypedText) {
  TNolt& f = Start();
  platform.FireTimers();
  platform.Type(*f.Edit1, "1");
  platform.log.clear();
  platform.Click(*f.SpeedButton1);
  // Typed after the refresh without clicking back into the field: the result "11" needs the first
  // character to have survived.
  platform.Type(*f.Edit1, "1");
  EXPECT_EQ(f.Edit1->Text(), "11");
  // The count goes on from the first drawing, so the refresh paints on the same bitmap; a new one
  // would start again at 1.
  EXPECT_EQ(Canvas(f)->fills, 2);
  EXPECT_TRUE(Logged("focus Edit1"));
  EXPECT_TRUE(Logged("invalidate Image1"));
}

TEST_F(Form, ConfirmWritesThenHandsBackThenCloses) {
  WriteFile(result(), "old\r\n");
  TNolt& f = Start();
  platform.FireTimers();
  // Blanks and tabs around the answer are there to be trimmed: the file holds "11" and a line end,
  // and nothing of its former content.
  platform.Type(*f.Edit1, "  11\t");
  platform.log.clear();
  platform.Click(*f.SpeedButton2);
  EXPECT_EQ(ReadFile(result()), "11\r\n");
  // The caller is brought forward twice, once by the confirm and once by the close that follows
  // it; a plain Close logs it a single time.
  EXPECT_EQ(platform.log,
            (std::vector<std::string>{"foreground 0x10", "foreground 0x10", "hide", "terminate"}));
  EXPECT_FALSE(f.Visible());
}

TEST_F(Form, AFailedWriteShowsTheErrorAndTheWindowStays) {
  // A directory under the result's name makes opening the file for writing fail.
  std::filesystem::create_directory(result());
  TNolt& f = Start();
  platform.FireTimers();
  platform.Type(*f.Edit1, "11");
  platform.log.clear();
  platform.Click(*f.SpeedButton2);
  // The comparison is exact, so a failed write must not bring the caller forward, hide the form or
  // terminate.
  EXPECT_EQ(platform.log, (std::vector<std::string>{"error Brimquell: File access denied."}));
  EXPECT_TRUE(f.Visible());
  EXPECT_FALSE(platform.terminated);

  // The cause removed, the next confirm goes through.
  std::filesystem::remove(result());
  platform.Click(*f.SpeedButton2);
  EXPECT_EQ(ReadFile(result()), "11\r\n");
  EXPECT_TRUE(platform.terminated);
}

TEST_F(Form, ClosingAnyOtherWayHandsBackAndWritesNothing) {
  WriteFile(result(), "from an earlier run\r\n");
  TNolt& f = Start();
  platform.FireTimers();
  platform.Type(*f.Edit1, "11");
  platform.log.clear();
  f.Close();
  // The same ending as after a confirm, less the confirm's own call; the file from the earlier run
  // stays untouched.
  EXPECT_EQ(platform.log, (std::vector<std::string>{"foreground 0x10", "hide", "terminate"}));
  EXPECT_EQ(ReadFile(result()), "from an earlier run\r\n");
}

TEST_F(Form, HandBackIsSkippedWhenTheCallerIsGone) {
  TNolt& f = Start();
  // The form took the handle when it was created, so only a check at closing time can notice that
  // the window has gone.
  platform.windows.clear();
  f.Close();
  EXPECT_EQ(platform.log, (std::vector<std::string>{"hide", "terminate"}));
}

TEST_F(Form, OnlyTheHeaderStartsAMoveWithAnyButton) {
  TNolt& f = Start();
  for (TMouseButton b : {TMouseButton::mbLeft, TMouseButton::mbRight, TMouseButton::mbMiddle}) {
    platform.log.clear();
    platform.MouseDown(*f.Panel1, b);
    EXPECT_EQ(platform.log, (std::vector<std::string>{"begin move"}));
  }
  platform.log.clear();
  // Goes through the controls rather than naming them, so a control added later is covered as
  // well; the form's own surface is tried after the loop.
  for (TControl* c : f.Controls()) {
    if (c != f.Panel1) platform.MouseDown(*c, TMouseButton::mbLeft);
  }
  platform.MouseDown(f, TMouseButton::mbLeft);
  EXPECT_TRUE(platform.log.empty());
}

TEST_F(Form, OnlyTheMoveWithTheMouseIsUnderstoodAsAMessage) {
  TNolt& f = Start();
  const struct {
    unsigned msg;
    std::uintptr_t wparam;
    bool moves;
  } cases[] = {
      {WM_SYSCOMMAND, SC_DRAGMOVE, true},
      {WM_SYSCOMMAND, SC_MOVE, false},  // the keyboard move: not the design's
      {WM_SYSCOMMAND, 0xF060, false},   // SC_CLOSE
      {0x0010, 0, false},               // WM_CLOSE
  };
  for (const auto& c : cases) {
    platform.log.clear();
    f.Perform(c.msg, c.wparam, 0);
    // SC_DRAGMOVE and SC_MOVE differ only in their low four bits, so a handler that masks those
    // bits off, as is common for WM_SYSCOMMAND, would take the keyboard move for the mouse's.
    EXPECT_EQ(platform.log.size(), c.moves ? 1u : 0u) << std::hex << c.msg << " " << c.wparam;
  }
}

TEST_F(Form, HasTheDesignedControls) {
  TNolt& f = Start();
  std::vector<std::string> names;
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
  // 280 x 104, the size of the bitmap that the first tick asks for at 96 ppi.
  EXPECT_EQ(f.Image1->FormRect(), (TRect{3, 25, 283, 129}));
}

TEST_F(Form, ScalesWithThePixelsPerInch) {
  // Has to come before Start, as the bounds are scaled when the form is created. Halves round up:
  // 169 * 1.5 is 253.5 and gives 254, 25 * 1.5 is 37.5 and gives 38.
  platform.ppi = 144;
  TNolt& f = Start();
  EXPECT_EQ(f.ClientWidth(), 429);
  EXPECT_EQ(f.ClientHeight(), 254);
  EXPECT_EQ(f.Image1->BoundsRect(), (TRect{5, 38, 425, 194}));  // 420 x 156
  EXPECT_EQ(f.Panel5->BoundsRect(), (TRect{0, 194, 429, 254}));
  // Its left edge is Image1's right one, so rounding leaves no gap between them.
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
    // Asserted, not expected, because the next lines read through the pointer.
    ASSERT_TRUE(b->Glyph) << b->Name();
    EXPECT_EQ(b->Glyph->width, size) << b->Name() << " at " << ppi << " ppi";
    EXPECT_EQ(b->Glyph->height, size);
  }
  EXPECT_EQ(f->SpeedButton1->Glyph->bits_per_pixel, 32);
  EXPECT_EQ(f->SpeedButton2->Glyph->bits_per_pixel, 24);
  Application = nullptr;
}

// 32 * ppi / 96 is matched against 32, 48 and 64. 130 ppi asks for about 43 and gets 48; 120 and
// 168 ask for 40 and 56, halfway between two sizes, and get the smaller; 288 asks for 96 and stops
// at 64.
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
  // Compares addresses, so the function must return the array's own entry: 16 * 144 / 96 is 24, at
  // index 2.
  EXPECT_EQ(&ui::NearestSize(icons, 16, 144), &icons.sizes[2]) << "24 px";
  EXPECT_EQ(ui::NearestSize({}, 32, 96).width, 0) << "no sizes: an empty picture";
}

// The speed button's look and clicks live in the widget layer; the backends
// report the pointer and paint Face(). A button 8 x 6 on a panel, with a
// 4 x 2 glyph whose ground (its bottom-left pixel) is G.
class ButtonForm : public TForm {
 public:
  static constexpr std::uint32_t G = 0x00FFFFFF, A = 0x00AA0000, B = 0x0000BB00;
  // Rows run from the top down, four pixels each, so the bottom-left pixel is element 4. Four of
  // the eight pixels differ from the ground.
  static constexpr std::uint32_t kGlyphPixels[8] = {A, G, G, B,  //
                                                    G, B, A, G};
  ButtonForm() : TForm("ButtonForm") {
    SetBounds(0, 0, 20, 20);
    panel = Make<TPanel>(this, "Panel");
    panel->SetBounds(0, 0, 20, 20);
    panel->Color = RGB(10, 20, 30);
    button = Make<TSpeedButton>(panel, "Button");
    button->SetBounds(2, 2, 8, 6);
    // The button keeps a pointer, so the picture is a member of the form and not a local of this
    // constructor.
    button->Glyph = &glyph;
    button->OnClick = [this] { ++clicks; };
  }
  Picture glyph{4, 2, 24, kGlyphPixels, nullptr};
  TPanel* panel;
  TSpeedButton* button;
  int clicks = 0;
};

class SpeedButton : public ::testing::Test {
 public:
  SpeedButton() : platform(files), app(platform) {
    Application = &app;
    form = app.CreateForm<ButtonForm>();
    form->Show();
    platform.log.clear();
  }
  ~SpeedButton() override { Application = nullptr; }
  TSpeedButton& b() { return *form->button; }
  // As a backend does it: the pointer is freed before the click runs.
  void Release(bool inside) {
    // ReleaseEvent ends the hold and tells whether it amounts to a click, which it does only for a
    // left press that was still held and let go inside.
    if (b().ReleaseEvent(inside)) b().ClickEvent();
  }
  static std::uint32_t Resolve(TColor c) { return PixelOf(ClassicColor(c)); }
  // The face is row by row from the top, 8 pixels wide: 3,3 is element 27.
  std::uint32_t At(const std::vector<std::uint32_t>& face, int x, int y) { return face[y * 8 + x]; }

  posix::PosixFileOps files;
  NullPlatform platform;
  TApplication app;
  ButtonForm* form;
};

TEST_F(SpeedButton, ClicksOnlyWhenTheLeftButtonIsLetGoOverIt) {
  const struct {
    const char* what;
    std::function<void(SpeedButton&)> act;
    int clicks;
  } cases[] = {
      {"press, release inside",
       [](SpeedButton& t) { t.b().PressEvent(TMouseButton::mbLeft), t.Release(true); }, 1},
      {"press, release outside",
       [](SpeedButton& t) { t.b().PressEvent(TMouseButton::mbLeft), t.Release(false); }, 0},
      {"out and back in while held",
       [](SpeedButton& t) {
         t.b().PressEvent(TMouseButton::mbLeft);
         t.b().MouseMoveEvent(false);
         t.b().MouseMoveEvent(true);
         t.Release(true);
       },
       1},
      {"the right button",
       [](SpeedButton& t) { t.b().PressEvent(TMouseButton::mbRight), t.Release(true); }, 0},
      {"the capture taken away",
       [](SpeedButton& t) {
         // Losing the capture ends the hold, so the release inside that follows finds no press to
         // complete.
         t.b().PressEvent(TMouseButton::mbLeft);
         t.b().CaptureLostEvent();
         t.Release(true);
       },
       0},
      {"a release with no press", [](SpeedButton& t) { t.Release(true); }, 0},
  };
  for (const auto& c : cases) {
    form->clicks = 0;
    c.act(*this);
    EXPECT_EQ(form->clicks, c.clicks) << c.what;
    // The cases share one button, so each must leave it released or the next would start in the
    // wrong state.
    EXPECT_FALSE(b().Held()) << c.what;
  }
}

TEST_F(SpeedButton, LooksFlatRaisedOrSunkenAndRepaintsOnlyWhenThatChanges) {
  EXPECT_EQ(b().Edge(), TButtonEdge::None);
  b().MouseEnterEvent();
  EXPECT_EQ(b().Edge(), TButtonEdge::Raised);
  b().PressEvent(TMouseButton::mbLeft);
  EXPECT_EQ(b().Edge(), TButtonEdge::Sunken);
  b().MouseLeaveEvent();  // held: the moves tell where the pointer is
  EXPECT_EQ(b().Edge(), TButtonEdge::Sunken);
  b().MouseMoveEvent(false);
  EXPECT_EQ(b().Edge(), TButtonEdge::None);
  b().MouseMoveEvent(true);
  EXPECT_EQ(b().Edge(), TButtonEdge::Sunken);
  Release(true);
  EXPECT_EQ(b().Edge(), TButtonEdge::Raised);
  // One each for entering, pressing, moving out, moving back in and releasing. Leaving while held
  // changes nothing and adds none.
  EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "invalidate Button"), 5);

  platform.log.clear();
  b().MouseMoveEvent(true);  // no change of look, no repaint
  EXPECT_TRUE(platform.log.empty());
  b().MouseLeaveEvent();
  EXPECT_EQ(b().Edge(), TButtonEdge::None);
  EXPECT_EQ(platform.log, (std::vector<std::string>{"invalidate Button"}));
}

TEST_F(SpeedButton, PaintsTheGlyphCentredOnTheParentsColourAndShiftsItWhenPressed) {
  const std::uint32_t panel = PixelOf(RGB(10, 20, 30)), light = 0xFFFFFF, dark = 0x808080;
  // At rest: no edge; the glyph at ((8 - 4) / 2, (6 - 2) / 2); its ground shows the panel.
  auto face = b().Face(Resolve);
  ASSERT_EQ(face.size(), 48u);
  EXPECT_EQ(At(face, 0, 0), panel);
  EXPECT_EQ(At(face, 2, 2), ButtonForm::A);
  EXPECT_EQ(At(face, 3, 2), panel);
  EXPECT_EQ(At(face, 5, 2), ButtonForm::B);
  EXPECT_EQ(At(face, 3, 3), ButtonForm::B);
  EXPECT_EQ(At(face, 2, 3), panel);
  // The four coloured glyph pixels are the only ones that are not the panel's: no edge is drawn at
  // rest, and the glyph's ground is left out.
  EXPECT_EQ(std::count(face.begin(), face.end(), panel), 48 - 4);

  // Raised: lit top and left, dark bottom and right.
  b().MouseEnterEvent();
  face = b().Face(Resolve);
  EXPECT_EQ(At(face, 0, 0), light);
  // The left column is lit down to the bottom corner, while the right column is dark up to the top
  // one.
  EXPECT_EQ(At(face, 0, 5), light);
  EXPECT_EQ(At(face, 7, 0), dark);
  EXPECT_EQ(At(face, 7, 5), dark);
  EXPECT_EQ(At(face, 2, 2), ButtonForm::A);

  // Sunken: the other way round, and the glyph one pixel down and right.
  b().PressEvent(TMouseButton::mbLeft);
  face = b().Face(Resolve);
  EXPECT_EQ(At(face, 0, 0), dark);
  EXPECT_EQ(At(face, 7, 5), light);
  // With the shift the glyph starts at 3,3, so its former corner shows the panel again. 3,3 held B
  // before and now holds A.
  EXPECT_EQ(At(face, 2, 2), panel);
  EXPECT_EQ(At(face, 3, 3), ButtonForm::A);
  EXPECT_EQ(At(face, 6, 3), ButtonForm::B);
}

}  // namespace
}  // namespace bq
