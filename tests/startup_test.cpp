// The whole program's start-up on the headless backend: the guard, then the
// platform's connection, then the form, each once; exit code 0 on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/startup.h"
#include "backends/null/null_platform.h"
#include "backends/posix/posix_file_ops.h"
#include "challenge/random.h"
#include "tests/support/files.h"
#include "ui/UBrimquell.h"

namespace bq {
namespace {

using null::NullPlatform;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A scripted user answers.
TEST(RunBrimquell, RunsAScriptedAnswerAndExitsZero) {
  TempDir dir;
  posix::PosixFileOps files;
  NullPlatform platform(files);
  platform.module_path = dir / "Brimquell";
  platform.on_loop = [&] {
    auto* form = dynamic_cast<TNolt*>(Application->MainForm());
    platform.FireTimers();
    platform.Type(*form->Edit1, " 42 ");
    platform.Click(*form->SpeedButton2);
  };
  EXPECT_EQ(RunBrimquell(platform, {"Brimquell", "6*7="}), 0);
  EXPECT_EQ(ReadFile(dir / "RESULT.txt"), "42\r\n");
  EXPECT_EQ(Application, nullptr);
}

TEST(RunBrimquell, ASecondCopyEndsAtOnceAndTouchesNothing) {
  TempDir dir;
  WriteFile(dir / "RESULT.txt", "first copy's\r\n");
  posix::PosixFileOps files;
  NullPlatform platform(files);
  platform.module_path = dir / "Brimquell";
  platform.guard = InstanceGuard::AlreadyRunning;
  EXPECT_EQ(RunBrimquell(platform, {"Brimquell"}), 0);
  EXPECT_TRUE(platform.log.empty());
  EXPECT_EQ(ReadFile(dir / "RESULT.txt"), "first copy's\r\n");

  platform.guard = InstanceGuard::Unavailable;  // a failed guard lets start-up go on
  EXPECT_EQ(RunBrimquell(platform, {"Brimquell"}), 0);
  EXPECT_FALSE(platform.log.empty());
}

TEST(RunBrimquell, ConnectsOnceBeforeTheFormAndEndsWithOneLineWhenItCannot) {
  TempDir dir;
  posix::PosixFileOps files;
  NullPlatform platform(files);
  platform.module_path = dir / "Brimquell";
  EXPECT_EQ(RunBrimquell(platform, {"Brimquell"}), 0);
  ASSERT_FALSE(platform.log.empty());
  EXPECT_EQ(platform.log.front(), "connect") << "nothing is shown or drawn before the connection";
  EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "connect"), 1);
  // The backend gets ready while the window maps, and is asked before the loop.
  const auto at = [&](const char* entry) {
    return std::find(platform.log.begin(), platform.log.end(), entry) - platform.log.begin();
  };
  EXPECT_LT(at("show"), at("ready"));
  EXPECT_LT(at("ready"), at("loop"));
  EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "ready"), 1);

  platform.log.clear();
  platform.on_connect = {CannotShow::kNoDisplay, "cannot open the X display \":7\""};
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunBrimquell(platform, {"Brimquell"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Brimquell: cannot open the X display \":7\"\n");
  EXPECT_EQ(platform.log, std::vector<std::string>{"connect"});
  EXPECT_EQ(Application, nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir / "RESULT.txt"));
}

// Whether the log leaves a window on screen: a "show" with no "hide" after it.
bool WindowLeftShown(const std::vector<std::string>& log) {
  bool shown = false;
  for (const std::string& entry : log) {
    if (entry == "show") shown = true;
    if (entry == "hide") shown = false;
  }
  return shown;
}

// Whatever the backend finds, at the connection or once the window is made,
// the start-up ends the same way: one line naming it (none for a close, which
// was asked for), exit 0, no window left, the loop never run, the answer file
// as it was.
TEST(RunBrimquell, EveryReasonNothingCanBeShownEndsWithOneLineAndTouchesNothing) {
  struct Case {
    const char* what;
    CannotShow connect, ready;
    const char* line;
  };
  const Case cases[] = {
      {"no display, named", {CannotShow::kNoDisplay, "cannot open the X display \":7\""}, {},
       "Brimquell: cannot open the X display \":7\"\n"},
      {"no display, nothing more known", {CannotShow::kNoDisplay, ""}, {},
       "Brimquell: no display\n"},
      {"a display name with line breaks", {CannotShow::kNoDisplay, "cannot open \":7\nx\r\""}, {},
       "Brimquell: cannot open \":7 x \"\n"},
      {"no font", {}, {CannotShow::kNoFont, "fontconfig lists no font that can be read"},
       "Brimquell: no usable font: fontconfig lists no font that can be read\n"},
      {"no font, nothing more known", {}, {CannotShow::kNoFont, ""},
       "Brimquell: no usable font\n"},
      {"closed while getting ready", {}, {CannotShow::kClosed, "a signal"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "RESULT.txt", "earlier\r\n");
    posix::PosixFileOps files;
    NullPlatform platform(files);
    platform.module_path = dir / "Brimquell";
    platform.on_connect = c.connect;
    platform.on_ready = c.ready;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunBrimquell(platform, {"Brimquell", "1+1="}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    if (c.connect) {
      EXPECT_EQ(platform.log, std::vector<std::string>{"connect"});
    }
    EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "loop"), 0);
    EXPECT_FALSE(WindowLeftShown(platform.log));
    EXPECT_EQ(Application, nullptr);
    EXPECT_EQ(ReadFile(dir / "RESULT.txt"), "earlier\r\n");
  }
}

// BRIMQUELL_RESULT names the answer file: the answer goes there, with the
// same write (an earlier file replaced), and nothing lands beside the program.
TEST(RunBrimquell, TheAnswerGoesToTheFileBrimquellResultNames) {
  TempDir program, elsewhere;
  WriteFile(elsewhere / "answer.txt", "earlier\r\n");
  posix::PosixFileOps files;
  NullPlatform platform(files);
  platform.module_path = program / "Brimquell";
  platform.result_variable = elsewhere / "answer.txt";
  platform.on_loop = [&] {
    auto* form = dynamic_cast<TNolt*>(Application->MainForm());
    platform.FireTimers();
    platform.Type(*form->Edit1, "42");
    platform.Click(*form->SpeedButton2);
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunBrimquell(platform, {"Brimquell"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadFile(elsewhere / "answer.txt"), "42\r\n");
  EXPECT_FALSE(std::filesystem::exists(program / "RESULT.txt"));
}

// A value that cannot be used ends the program before the guard, the
// display or any file: one line naming the variable and the value, exit 0.
TEST(RunBrimquell, ARefusedAnswerPlaceEndsWithOneLineBeforeAnything) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  const std::string folder = dir / "folder";
  const struct {
    std::string value;
    std::string line;
  } cases[] = {
      {"answer.txt", "Brimquell: BRIMQUELL_RESULT is not a full path: answer.txt\n"},
      {folder + "/", "Brimquell: BRIMQUELL_RESULT names a folder: " + folder + "/\n"},
      {folder, "Brimquell: BRIMQUELL_RESULT names a folder: " + folder + "\n"},
      {"a\nb/c", "Brimquell: BRIMQUELL_RESULT is not a full path: a b/c\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    WriteFile(dir / "RESULT.txt", "earlier\r\n");
    posix::PosixFileOps files;
    NullPlatform platform(files);
    platform.module_path = dir / "Brimquell";
    platform.result_variable = c.value;
    platform.guard = InstanceGuard::AlreadyRunning;  // not even asked
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunBrimquell(platform, {"Brimquell"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_TRUE(platform.log.empty());
    EXPECT_EQ(ReadFile(dir / "RESULT.txt"), "earlier\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
  }
}

TEST(RunBrimquell, TheDrawingReseedsFromThePlatformClockOnlyWhileItRuns) {
  TempDir dir;
  posix::PosixFileOps files;
  NullPlatform platform(files);
  platform.module_path = dir / "Brimquell";
  platform.clock = 0xC10C4;
  std::uint32_t seen = 0;
  platform.on_loop = [&] {
    rng::Randomize();
    seen = rng::RandSeed;
  };
  RunBrimquell(platform, {"Brimquell"});
  EXPECT_EQ(seen, 0xC10C4u);
  // The platform may be gone once start-up returns: the default clock is back.
  platform.clock = 0;
  rng::Randomize();
  EXPECT_NE(rng::RandSeed, 0u);
}

}  // namespace
}  // namespace bq
