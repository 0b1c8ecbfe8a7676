// The challenge window's logic on the headless backend: what it asks of the
// platform, in what order, and what it writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/command_line.h"
#include "app/launch_settings.h"
#include "backends/null/null_platform.h"
#include "backends/posix/posix_file_ops.h"
#include "tests/support/files.h"
#include "ui/UBrimquell.h"
#include "ui/layout.h"

namespace bq {
namespace {

using null::NullBitmap;
using null::NullPlatform;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr WindowHandle kCaller = 0x10;

class Form : public ::testing::Test {
 protected:
  Form() : platform(files), app(platform) {
    platform.module_path = dir / "Brimquell";
    platform.windows[kCaller] = {100, 200, 900, 700};
    platform.foreground = kCaller;
    Application = &app;
    app.Title = "Brimquell";
    LaunchSettings = {};
  }
  ~Form() override {
    Application = nullptr;
    LaunchSettings = {};
  }

  TNolt& Start(std::vector<std::string> args = {"Brimquell"}) {
    app.Params = std::move(args);
    TNolt* form = app.CreateForm<TNolt>();
    form->Show();
    platform.log.clear();
    return *form;
  }
  std::string result() const { return dir / "RESULT.txt"; }
  bool Logged(const std::string& line) const {
    return std::find(platform.log.begin(), platform.log.end(), line) != platform.log.end();
  }
  null::RecordingCanvas* Canvas(TNolt& f) {
    auto* b = dynamic_cast<NullBitmap*>(f.Image1->Picture());
    return b ? &b->canvas : nullptr;
  }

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
  platform.work_area = {0, 30, 1280, 1024};
  for (WindowHandle caller : {WindowHandle(0), WindowHandle(0x999)}) {  // none; gone
    platform.foreground = caller;
    TNolt* f = app.CreateForm<TNolt>();
    EXPECT_EQ(f->Left(), (1280 - 286) / 2);
    EXPECT_EQ(f->Top(), 30 + (994 - 169) / 2);
  }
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
  EXPECT_EQ(f.Image1->Picture(), nullptr) << "no image before the tick";
  ASSERT_EQ(platform.EnabledTimers(), std::vector<TTimer*>{f.Timer1});
  EXPECT_EQ(f.Timer1->Interval(), 50);

  platform.FireTimers();
  ASSERT_NE(Canvas(f), nullptr);
  EXPECT_EQ(platform.log, (std::vector<std::string>{"timer Timer1 off", "focus Edit1",
                                                    "bitmap 280x104", "invalidate Image1"}));
  EXPECT_EQ(Canvas(f)->fills, 1);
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
  platform.Type(*f.Edit1, "1");
  EXPECT_EQ(f.Edit1->Text(), "11");
  EXPECT_EQ(Canvas(f)->fills, 2);
  EXPECT_TRUE(Logged("focus Edit1"));
  EXPECT_TRUE(Logged("invalidate Image1"));
}

TEST_F(Form, ConfirmWritesThenHandsBackThenCloses) {
  WriteFile(result(), "old\r\n");
  TNolt& f = Start();
  platform.FireTimers();
  platform.Type(*f.Edit1, "  11\t");
  platform.log.clear();
  platform.Click(*f.SpeedButton2);
  EXPECT_EQ(ReadFile(result()), "11\r\n");
  EXPECT_EQ(platform.log,
            (std::vector<std::string>{"foreground 0x10", "foreground 0x10", "hide", "terminate"}));
  EXPECT_FALSE(f.Visible());
}

TEST_F(Form, AFailedWriteShowsTheErrorAndTheWindowStays) {
  std::filesystem::create_directory(result());
  TNolt& f = Start();
  platform.FireTimers();
  platform.Type(*f.Edit1, "11");
  platform.log.clear();
  platform.Click(*f.SpeedButton2);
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
  EXPECT_EQ(platform.log, (std::vector<std::string>{"foreground 0x10", "hide", "terminate"}));
  EXPECT_EQ(ReadFile(result()), "from an earlier run\r\n");
}

TEST_F(Form, HandBackIsSkippedWhenTheCallerIsGone) {
  TNolt& f = Start();
  platform.windows.clear();
  f.Close();
  EXPECT_EQ(platform.log, (std::vector<std::string>{"hide", "terminate"}));
}

TEST_F(Form, OnlyTheHeaderStartsAMoveWithAnyButton) {
  TNolt& f = Start();
  for (TMouseButton b : {TMouseButton::mbLeft, TMouseButton::mbRight, TMouseButton::mbMiddle}) {
    platform.log.clear();
    platform.MouseDown(*f.Panel1, b);
    EXPECT_EQ(platform.log,
              (std::vector<std::string>{"release capture", "perform 0x112 0xf012 0"}));
  }
  platform.log.clear();
  for (TControl* c : f.Controls()) {
    if (c != f.Panel1) platform.MouseDown(*c, TMouseButton::mbLeft);
  }
  platform.MouseDown(f, TMouseButton::mbLeft);
  EXPECT_TRUE(platform.log.empty());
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
  EXPECT_EQ(f.Image1->FormRect(), (TRect{3, 25, 283, 129}));
}

TEST_F(Form, ScalesWithThePixelsPerInch) {
  platform.ppi = 144;
  TNolt& f = Start();
  EXPECT_EQ(f.ClientWidth(), 429);
  EXPECT_EQ(f.ClientHeight(), 254);
  EXPECT_EQ(f.Image1->BoundsRect(), (TRect{5, 38, 425, 194}));  // 420 x 156
  EXPECT_EQ(f.Panel5->BoundsRect(), (TRect{0, 194, 429, 254}));
  EXPECT_EQ(f.Panel4->BoundsRect(), (TRect{425, 38, 429, 194}));
  EXPECT_EQ(f.Left(), 180) << "the placement is in screen pixels, not scaled";
  platform.FireTimers();
  EXPECT_TRUE(Logged("bitmap 420x156"));
}

}  // namespace
}  // namespace bq
