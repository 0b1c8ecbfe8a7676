// The Linux program's POSIX services: where the program's own folder is, with
// or without /proc, and text made safe for display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "answer/answer_file.h"
#include "backends/posix/posix_file_ops.h"
#include "backends/posix/posix_system.h"
#include "tests/support/files.h"

namespace bq::posix {
namespace {

using test::TempDir;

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

// The inode of a directory, by descriptor or by name.
ino_t InodeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}
ino_t InodeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Back to the directory it was made in when it goes, even after a failed assertion.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : old_(::open(".", O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  ~InDirectory() { EXPECT_EQ(::fchdir(old_.Get()), 0); }

 private:
  UniqueFd old_;
};

TEST(ProgramLocation, FromProcIsTheRunningProgramAndItsFolder) {
  const ProgramLocation found = ProgramFromProcExe();
  ASSERT_TRUE(found.Found());
  EXPECT_EQ(found.path, std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(InodeOf(found.folder.Get()),
            InodeOf(std::filesystem::path(found.path).parent_path().string()));
}

TEST(ProgramLocation, FromTheExecNameLinksAreFollowedAndDescriptorsNameNothing) {
  TempDir tmp;
  ::mkdir((tmp / "bin").c_str(), 0755);
  test::WriteFile(tmp / "bin/real", "");
  ::mkdir((tmp / "links").c_str(), 0755);
  ::symlink((tmp / "bin/real").c_str(), (tmp / "links/absolute").c_str());
  ::symlink("../bin/real", (tmp / "links/relative").c_str());
  ::symlink("relative", (tmp / "links/chain").c_str());
  ::symlink("loop", (tmp / "links/loop").c_str());
  ::symlink("../bin/missing", (tmp / "links/dangling").c_str());
  const ino_t bin = InodeOf(tmp / "bin");
  struct Case {
    std::string exec_name;
    bool found;
  } cases[] = {
      {tmp / "bin/real", true},
      {tmp / "links/absolute", true},
      {tmp / "links/relative", true},
      {tmp / "links/chain", true},
      {tmp / "links/loop", false},
      {tmp / "links/dangling", false},
      {tmp / "bin", false},
      {tmp / "bin/missing", false},
      {"/dev/fd/3", false},
      {"/proc/self/fd/3", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const ProgramLocation p = ProgramFromExecName(c.exec_name.c_str());
    EXPECT_EQ(p.Found(), c.found) << c.exec_name;
    if (!c.found) continue;
    EXPECT_EQ(InodeOf(p.folder.Get()), bin) << c.exec_name;
    EXPECT_EQ(InodeOf(p.path), InodeOf(tmp / "bin/real")) << c.exec_name << " -> " << p.path;
  }
  EXPECT_FALSE(ProgramFromExecName(nullptr).Found());
}

TEST(ProgramLocation, ARelativeExecNameIsTakenFromTheStartUpDirectory) {
  TempDir tmp;
  ::mkdir((tmp / "bin").c_str(), 0755);
  test::WriteFile(tmp / "bin/real", "");
  InDirectory in(tmp.path());
  for (const char* name : {"bin/real", "./bin/real"}) {
    const ProgramLocation p = ProgramFromExecName(name);
    ASSERT_TRUE(p.Found()) << name;
    EXPECT_EQ(p.path[0], '/') << p.path;
    EXPECT_EQ(InodeOf(p.folder.Get()), InodeOf(tmp / "bin")) << name;
  }
}

TEST(ProgramLocation, AFolderDeeperThanPathMaxIsStillFoundAndWritten) {
  // /proc/self/exe cannot name such a file, and neither can getcwd: the
  // exec name, relative to the start-up directory, still finds the folder.
  TempDir tmp;
  InDirectory in(tmp.path());
  const std::string part(200, 'd');
  std::size_t depth = tmp.path().string().size();
  while (depth <= PATH_MAX) {
    ASSERT_EQ(::mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(part.c_str()), 0);
    depth += part.size() + 1;
  }
  ASSERT_EQ(::mkdir("program", 0755), 0);
  test::WriteFile("program/Brimquell", "");
  const ProgramLocation p = ProgramFromExecName("program/Brimquell");
  ASSERT_TRUE(p.Found());
  PosixFileOps files;
  const std::string folder = p.path.substr(0, p.path.rfind('/') + 1);
  files.AnchorTo(folder, UniqueFd(::dup(p.folder.Get())));
  WriteAnswerFile(files, folder + "RESULT.txt", "11");
  EXPECT_EQ(test::ReadFile("program/RESULT.txt"), "11\r\n");
  // Taken down step by step: a path this long cannot be named whole.
  ::unlink("program/RESULT.txt");
  ::unlink("program/Brimquell");
  ::rmdir("program");
  while (::chdir("..") == 0 && ::rmdir(part.c_str()) == 0) {
  }
}

}  // namespace
}  // namespace bq::posix

namespace bq::posix {
namespace {

// The cache folder is a full path of this user's own, made in a folder of
// theirs when missing, and never one made for them in another user's home.
TEST(UserCacheFolder, IsTheUsersOwnAndMadeOnlyWhereItIsTheirs) {
  namespace fs = std::filesystem;
  const std::string root = ::testing::TempDir() + "/bq-cache-" + std::to_string(::getpid());
  fs::remove_all(root);
  for (const char* folder : {"/home", "/xdg", "/other"}) fs::create_directories(root + folder);
  {
    std::FILE* f = std::fopen((root + "/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  const bool root_user = ::geteuid() == 0;
  if (root_user) {
    ASSERT_EQ(::chown((root + "/other").c_str(), 65534, 65534), 0);
  }
  struct Row {
    const char* what;
    std::string xdg, home, expected;
  };
  const std::vector<Row> rows = {
      {"XDG_CACHE_HOME, there", root + "/xdg", root + "/home", root + "/xdg"},
      {"XDG_CACHE_HOME not a full path: ~/.cache, made", "cache", root + "/home",
       root + "/home/.cache"},
      {"~/.cache, there now", "", root + "/home", root + "/home/.cache"},
      {"XDG_CACHE_HOME missing in a folder of ours: made", root + "/xdg/sub", "",
       root + "/xdg/sub"},
      {"XDG_CACHE_HOME a file", root + "/file", root + "/home", ""},
      {"no HOME and no XDG_CACHE_HOME", "", "", ""},
      {"HOME not a full path", "", "home", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.xdg.empty() ? ::unsetenv("XDG_CACHE_HOME") : ::setenv("XDG_CACHE_HOME", row.xdg.c_str(), 1);
    row.home.empty() ? ::unsetenv("HOME") : ::setenv("HOME", row.home.c_str(), 1);
    EXPECT_EQ(UserCacheFolder(), row.expected);
  }
  struct stat made {};
  ASSERT_EQ(::stat((root + "/home/.cache").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0700u);
  if (root_user) {
    // Another user's home, as sudo may keep it: nothing made there.
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", (root + "/other").c_str(), 1);
    EXPECT_EQ(UserCacheFolder(), "");
    EXPECT_NE(::access((root + "/other/.cache").c_str(), F_OK), 0);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace bq::posix
