// The challenge window's run on the headless backend, from the arguments to
// the close: what it asks of the platform and in what order, the first draw
// and the refresh, the answer it writes, every other way it closes, the move.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/support/files.h"
#include "tests/support/form_fixture.h"
#include "ui/launch_settings.h"
#include "ui/UBrimquell.h"

namespace bq {
namespace {

using test::Form;
using test::ReadFile;
using test::WriteFile;

// The answer field is first in the tab order: it has the focus from the
// moment the window appears, so keys typed then are not lost until the tick.
TEST_F(Form, TheAnswerFieldHasTheFocusAsTheWindowAppears) {
  app.Params = {"Brimquell"};
  TNolt* f = app.CreateForm<TNolt>();
  platform.log.clear();
  f->Show();
  EXPECT_EQ(f->ActiveControl(), f->Edit1);
  EXPECT_EQ(platform.log, (std::vector<std::string>{"show", "focus Edit1"}));
}

// Every action by the keyboard: Tab and Shift+Tab go round the field and the
// two buttons, whatever order the design made them in; each button's focus
// mark comes and goes with a repaint.
TEST_F(Form, TabGoesRoundTheFieldAndTheButtons) {
  TNolt& f = Start();
  platform.FireTimers();
  EXPECT_EQ(f.TabOrderList(),
            (std::vector<TWinControl*>{f.Edit1, f.SpeedButton1, f.SpeedButton2}));
  const auto next = TKeyAction::FocusNext, previous = TKeyAction::FocusPrevious;
  const struct {
    TKeyAction key;
    TWinControl* to;
    std::vector<std::string> log;
  } steps[] = {
      {next, f.SpeedButton1, {"invalidate SpeedButton1", "focus SpeedButton1"}},
      {next, f.SpeedButton2,
       {"invalidate SpeedButton1", "invalidate SpeedButton2", "focus SpeedButton2"}},
      {next, f.Edit1, {"invalidate SpeedButton2", "focus Edit1"}},
      {previous, f.SpeedButton2, {"invalidate SpeedButton2", "focus SpeedButton2"}},
      {previous, f.SpeedButton1,
       {"invalidate SpeedButton2", "invalidate SpeedButton1", "focus SpeedButton1"}},
      {previous, f.Edit1, {"invalidate SpeedButton1", "focus Edit1"}},
  };
  for (const auto& step : steps) {
    platform.log.clear();
    EXPECT_TRUE(f.KeyEvent(step.key));
    EXPECT_EQ(f.ActiveControl(), step.to);
    EXPECT_TRUE(step.to->Focused());
    EXPECT_EQ(platform.log, step.log) << step.to->Name();
  }
}

// The keys as a user without a mouse would press them, after typing "11":
// only a press of a focused button acts; in the field it is left to the
// field (Enter does nothing there, Space is a blank). Refresh puts the focus
// back into the field; confirm writes and closes.
TEST_F(Form, APressOfTheFocusedButtonIsItsClick) {
  const auto next = TKeyAction::FocusNext, previous = TKeyAction::FocusPrevious,
             press = TKeyAction::Press;
  const struct {
    const char* keys;
    std::vector<TKeyAction> actions;
    bool refreshed, written;
  } rows[] = {
      {"Return", {press}, false, false},
      {"Tab Space", {next, press}, true, false},
      {"Tab Tab Space", {next, next, press}, false, true},
      {"Shift+Tab Space", {previous, press}, false, true},
      {"Tab Tab Tab Space", {next, next, next, press}, false, false},
  };
  for (const auto& row : rows) {
    std::filesystem::remove(result());
    TNolt& f = Start();
    platform.FireTimers();
    platform.Type(*f.Edit1, "11");
    bool acted = false;
    for (TKeyAction action : row.actions) acted = f.KeyEvent(action);
    EXPECT_EQ(acted, row.refreshed || row.written) << row.keys;
    EXPECT_EQ(Canvas(f)->fills, row.refreshed ? 2 : 1) << row.keys;
    EXPECT_EQ(std::filesystem::exists(result()), row.written) << row.keys;
    if (row.written) {
      EXPECT_EQ(ReadFile(result()), "11\r\n") << row.keys;
    } else {
      EXPECT_EQ(f.ActiveControl(), f.Edit1) << row.keys;
    }
    EXPECT_EQ(f.Visible(), !row.written) << row.keys;
  }
}

// A click in the field takes the focus there: Tab goes on from the field,
// not from the button Tab last reached.
TEST_F(Form, TabGoesOnFromWhereTheSystemPutTheFocus) {
  TNolt& f = Start();
  platform.FireTimers();
  f.KeyEvent(TKeyAction::FocusNext);
  f.KeyEvent(TKeyAction::FocusNext);
  platform.log.clear();
  f.Edit1->FocusEvent();
  EXPECT_EQ(f.ActiveControl(), f.Edit1);
  EXPECT_EQ(platform.log, std::vector<std::string>{"invalidate SpeedButton2"})
      << "the system has focused the field already";
  f.KeyEvent(TKeyAction::FocusNext);
  EXPECT_EQ(f.ActiveControl(), f.SpeedButton1);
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

// The start-up shows the form itself before the loop: Run must not show it
// again, least of all after a close that came in between.
TEST_F(Form, RunShowsTheFormOnlyIfItWasNeverShown) {
  TNolt& f = Start();
  f.Close();
  platform.log.clear();
  app.Run();
  EXPECT_EQ(platform.log, std::vector<std::string>{"loop"});

  TApplication fresh(platform);
  Application = &fresh;
  fresh.CreateForm<TNolt>();
  platform.log.clear();
  fresh.Run();
  ASSERT_FALSE(platform.log.empty());
  EXPECT_EQ(platform.log.front(), "show");
  EXPECT_EQ(platform.log.back(), "loop");
  Application = &app;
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
    EXPECT_EQ(platform.log, (std::vector<std::string>{"begin move"}));
  }
  platform.log.clear();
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
    EXPECT_EQ(platform.log.size(), c.moves ? 1u : 0u) << std::hex << c.msg << " " << c.wparam;
  }
}

}  // namespace
}  // namespace bq
