// The Linux program's POSIX services: where the single-instance lock may live,
// the lock itself, the lock file's name, and text made safe for display.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "backends/posix/posix_instance_lock.h"
#include "backends/posix/posix_system.h"
#include "tests/support/files.h"

namespace bq::posix {
namespace {

using test::TempDir;

std::string MakeDir(const TempDir& tmp, const std::string& name, mode_t mode) {
  const std::string path = tmp / name;
  ::mkdir(path.c_str(), 0700);
  ::chmod(path.c_str(), mode);
  return path;
}

TEST(LockDirectory, OnlyARealDirectoryOfOursWithMode0700IsPrivate) {
  TempDir tmp;
  const uid_t me = ::geteuid();
  const std::string ok = MakeDir(tmp, "ok", 0700);
  const std::string file = tmp / "file";
  test::WriteFile(file, "x");
  ::symlink(ok.c_str(), (tmp / "link").c_str());
  struct Case {
    std::string path;
    bool is_private;
  } cases[] = {
      {ok, true},
      {MakeDir(tmp, "group-readable", 0750), false},
      {MakeDir(tmp, "world-open", 0777), false},
      {MakeDir(tmp, "sticky", 01700), false},
      {MakeDir(tmp, "no-exec", 0600), false},
      {tmp / "link", false},  // even when it points at a private one
      {file, false},
      {tmp / "missing", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPrivateDirectory(c.path, me), c.is_private) << c.path;
  EXPECT_FALSE(IsPrivateDirectory(ok, me + 1)) << "someone else's";
}

TEST(LockDirectory, ARuntimeDirThatIsOursIsUsedElseAPrivateFolderUnderTemp) {
  TempDir tmp;
  const uid_t me = ::geteuid();
  const std::string runtime = MakeDir(tmp, "runtime", 0700);
  EXPECT_EQ(LockDirectory(runtime.c_str(), tmp.path().c_str(), me, "Brimquell"), runtime);

  const std::string fallback = tmp / ("Brimquell-" + std::to_string(me));
  const std::string shared = MakeDir(tmp, "shared", 0755);
  for (const char* xdg : {static_cast<const char*>(nullptr), "", shared.c_str(), "/nonexistent"}) {
    EXPECT_EQ(LockDirectory(xdg, tmp.path().c_str(), me, "Brimquell"), fallback)
        << (xdg ? xdg : "unset");
  }
  struct stat st;
  ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, me);
}

TEST(LockDirectory, TheFolderIsCreated0700WhateverTheUmask) {
  TempDir tmp;
  const mode_t old = ::umask(0177);  // would leave the new folder without its x bit
  const std::string dir =
      LockDirectory(nullptr, (tmp.path().string() + "//").c_str(), ::geteuid(), "B");
  ::umask(old);
  EXPECT_EQ(dir, tmp / ("B-" + std::to_string(::geteuid())));
  EXPECT_TRUE(IsPrivateDirectory(dir, ::geteuid()));
}

TEST(LockDirectory, AFallbackFolderThatIsNotPrivateIsRefusedNotRepaired) {
  TempDir tmp;
  const uid_t me = ::geteuid();
  const std::string name = "Brimquell-" + std::to_string(me);
  MakeDir(tmp, name, 0777);  // planted by someone, or left open
  EXPECT_EQ(LockDirectory(nullptr, tmp.path().c_str(), me, "Brimquell"), "");

  TempDir tmp2;
  const std::string elsewhere = MakeDir(tmp2, "elsewhere", 0700);
  ::symlink(elsewhere.c_str(), (tmp2 / name).c_str());
  EXPECT_EQ(LockDirectory(nullptr, tmp2.path().c_str(), me, "Brimquell"), "");
}

TEST(LockDirectory, ARuntimeDirOfAnotherUserIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  TempDir tmp;
  const std::string theirs = MakeDir(tmp, "theirs", 0700);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  EXPECT_EQ(LockDirectory(theirs.c_str(), tmp.path().c_str(), 0, "Brimquell"), tmp / "Brimquell-0");
}

TEST(LockFileName, OneNamePerDisplayWhateverTheScreen) {
  struct Case {
    const char* display;
    const char* file;
  } cases[] = {
      {":0", "Brimquell-:0.lock"},
      {":0.0", "Brimquell-:0.lock"},
      {":0.1", "Brimquell-:0.lock"},
      {"localhost:10.0", "Brimquell-localhost:10.lock"},
      {"/tmp/launch-x1/org.xquartz:0", "Brimquell-_tmp_launch-x1_org.xquartz:0.lock"},
      {"", "Brimquell.lock"},
  };
  for (const Case& c : cases) EXPECT_EQ(LockFileName("Brimquell", c.display), c.file) << c.display;
}

TEST(InstanceLock, OneHolderAtATimeAndFreeAgainWhenItGoes) {
  TempDir tmp;
  const std::string path = tmp / "Brimquell-:0.lock";
  {
    InstanceLock first;
    EXPECT_EQ(first.Acquire(path), InstanceGuard::Acquired);
    InstanceLock second;
    EXPECT_EQ(second.Acquire(path), InstanceGuard::AlreadyRunning);
  }
  InstanceLock third;
  EXPECT_EQ(third.Acquire(path), InstanceGuard::Acquired);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InstanceLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
  TempDir tmp;
  const std::string target = tmp / "target";
  ::symlink(target.c_str(), (tmp / "lock").c_str());
  InstanceLock lock;
  EXPECT_EQ(lock.Acquire(tmp / "lock"), InstanceGuard::Unavailable);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(InstanceLock, AChildProcessDoesNotInheritTheLock) {
  TempDir tmp;
  const std::string path = tmp / "lock";
  pid_t child = 0;
  {
    InstanceLock lock;
    ASSERT_EQ(lock.Acquire(path), InstanceGuard::Acquired);
    const char* argv[] = {"sleep", "30", nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
  }
  // We let go; the child still runs, and must not be holding the lock for us.
  InstanceLock again;
  EXPECT_EQ(again.Acquire(path), InstanceGuard::Acquired);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(Utf8ForDisplay, ValidTextStaysAndStrayBytesBecomeLatin1) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"2+9=", "2+9="},
      {"Решите уравнение:", "Решите уравнение:"},
      {"\xFF", "\xC3\xBF"},                            // ÿ
      {"a\xD0", "a\xC3\x90"},                          // a truncated sequence at the end: Ð
      {"\xC0\x80", "\xC3\x80\xC2\x80"},                // an overlong NUL: two characters
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},    // a surrogate is not UTF-8
      {"\xE2\x82\xAC\x80x", "\xE2\x82\xAC\xC2\x80x"},  // € then a stray continuation byte
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ForDisplay(c.in), c.out) << c.in;
}

TEST(ExecutablePath, IsTheRunningProgramsOwnFile) {
  const std::string path = ExecutablePath();
  EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(path.substr(path.find_last_of('/') + 1), "posix_tests");
}

}  // namespace
}  // namespace bq::posix
