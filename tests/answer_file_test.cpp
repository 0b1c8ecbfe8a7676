// The answer file: trimming, the exact bytes, replacement, and failures that
// give the right error and never leave a partial answer behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "answer/answer_file.h"
#include "answer/io_error.h"
#include "answer/temp_name.h"
#include "backends/posix/posix_file_ops.h"
#include "tests/support/files.h"

namespace bq {
namespace {

using test::ListDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Real file operations passed through; the tests below override what they watch.
struct ForwardingFileOps : FileOps {
  explicit ForwardingFileOps(FileOps& real) : real(real) {}
  FileFacts Inspect(const std::string& p) override { return real.Inspect(p); }
  int CreateNew(const std::string& p, std::unique_ptr<WritableFile>* f) override {
    return real.CreateNew(p, f);
  }
  int OpenExisting(const std::string& p, std::unique_ptr<WritableFile>* f) override {
    return real.OpenExisting(p, f);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return real.Rename(from, to);
  }
  int Remove(const std::string& p) override { return real.Remove(p); }
  std::vector<std::string> Names(const std::string& folder) override {
    return real.Names(folder);
  }
  std::uint32_t NameSeed() override { return real.NameSeed(); }
  FileOps& real;
};

TEST(TrimAnswer, StripsBytesZeroToThirtyTwoAtBothEnds) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"11", "11"},
      {"  11  ", "11"},
      {"\t11\t", "11"},
      {"1 1", "1 1"},
      {" \r\n\x01 1 \t 1 \x1f\x20", "1 \t 1"},
      {std::string("\0 11\0", 5), "11"},
      {"", ""},
      {" \t\r\n ", ""},
      {"\x7f"
       "a\xa0",
       "\x7f"
       "a\xa0"},  // 127 and 8-bit bytes are not blanks
      {"\xd0\xb4\xd0\xb0 ", "\xd0\xb4\xd0\xb0"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimAnswer(c.in), c.out) << "[" << c.in << "]";
}

TEST(IoErrorText, NamesKnownCodesAndNumbersTheRest) {
  EXPECT_EQ(IoErrorText(5), "File access denied");
  EXPECT_EQ(IoErrorText(112), "Disk full");
  EXPECT_EQ(IoErrorText(39), "Disk full");
  EXPECT_EQ(IoErrorText(2), "File not found");
  EXPECT_EQ(IoErrorText(32), "I/O error 32");
  EXPECT_EQ(IoErrorText(1117), "I/O error 1117");
  EXPECT_EQ(IoErrorText(303), "File in use");  // deleted, but another program holds it
  EXPECT_EQ(posix::IoCodeFromErrno(EACCES), 5);
  EXPECT_EQ(posix::IoCodeFromErrno(EISDIR), 5);
  EXPECT_EQ(posix::IoCodeFromErrno(EROFS), 5);
  EXPECT_EQ(posix::IoCodeFromErrno(ENOSPC), 112);
  EXPECT_EQ(posix::IoCodeFromErrno(EEXIST), io_code::kFileExists);  // the name loop retries on it
  EXPECT_EQ(IoErrorText(posix::IoCodeFromErrno(EIO)), "I/O error " + std::to_string(EIO));
  // A bind-mounted answer file cannot be replaced: a text of its own, not a number.
  EXPECT_EQ(IoErrorText(posix::IoCodeFromErrno(EBUSY)), "File busy");
}

class AnswerFile : public ::testing::Test {
 protected:
  TempDir dir;
  posix::PosixFileOps files;
  std::string path = dir / "RESULT.txt";

  // The error code WriteAnswerFile raised, or 0.
  int WriteExpectingError(FileOps& ops, const std::string& answer) {
    try {
      WriteAnswerFile(ops, path, answer);
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.what(), IoErrorText(e.ErrorCode));
      return e.ErrorCode;
    }
    return 0;
  }
};

TEST_F(AnswerFile, HoldsTheTrimmedAnswerAndCrLf) {
  WriteAnswerFile(files, path, " \t11 \r\n");
  EXPECT_EQ(ReadFile(path), "11\r\n");
  WriteAnswerFile(files, path, "1 1");
  EXPECT_EQ(ReadFile(path), "1 1\r\n");
  WriteAnswerFile(files, path, "   ");
  EXPECT_EQ(ReadFile(path), "\r\n");
  EXPECT_EQ(ListDir(dir.path()), "RESULT.txt") << "no temporary file stays behind";
}

TEST_F(AnswerFile, ReplacesAnEarlierFileNeverAppends) {
  WriteFile(path, "a much longer answer from an earlier run\r\n");
  WriteAnswerFile(files, path, "7");
  EXPECT_EQ(ReadFile(path), "7\r\n");
}

TEST_F(AnswerFile, TakesALargeAnswerWhole) {
  const std::string big(1 << 20, 'x');
  WriteAnswerFile(files, path, "\t" + big + "\t");
  EXPECT_EQ(ReadFile(path), big + "\r\n");
}

TEST_F(AnswerFile, IgnoresATemporaryFileLeftByACrashedRun) {
  WriteFile(dir / ".RESULT.txt.abc123", "half an ans");
  WriteAnswerFile(files, path, "11");
  EXPECT_EQ(ReadFile(path), "11\r\n");
}

// A retry after a clash must try a name not tried before, and only names
// the program makes are taken for its own.
TEST(TempNameFor, IsNewOnEveryAttemptAndKnownAsOurs) {
  for (std::uint32_t seed : {0u, 1u, 0x1234u, 0xFFFFFFFFu}) {
    std::set<std::string> names;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const std::string name = TempNameFor("RESULT.txt", seed, attempt);
      EXPECT_TRUE(IsOwnTempName(name, "RESULT.txt")) << name;
      names.insert(name);
    }
    EXPECT_EQ(names.size(), 100u) << "seed " << seed;
  }
  EXPECT_EQ(TempNameFor("RESULT.txt", 0x1a2b3c4d, 0), ".RESULT.txt.brimquell-1a2b3c4d");
  EXPECT_NE(TempNameFor("RESULT.txt", 1, 0), TempNameFor("RESULT.txt", 2, 0));
  // What other programs (editors, libraries, earlier versions) make, and near misses.
  for (const char* other :
       {".RESULT.txt.k3J9qZ", ".RESULT.txt.XXXXXX", "~1a2b3.tmp", "~RESULT.txt.20-0-0.tmp",
        ".RESULT.txt.brimquell-1a2b3c4", ".RESULT.txt.brimquell-1a2b3c4d5",
        ".RESULT.txt.brimquell-1A2B3C4D", ".result.txt.brimquell-1a2b3c4d",
        "RESULT.txt.brimquell-1a2b3c4d", ".OTHER.txt.brimquell-1a2b3c4d", "RESULT.txt"}) {
    EXPECT_FALSE(IsOwnTempName(other, "RESULT.txt")) << other;
  }
}

TEST_F(AnswerFile, ClearsOnlyItsOwnFilesLeftByAKilledWrite) {
  // Ours: a complete answer still private, as a write killed before the
  // rename leaves it. Not ours, or not safe to remove: everything else.
  const std::string ours = TempNameFor("RESULT.txt", 7, 0);
  WriteFile(dir / ours, "99\r\n");
  ::chmod((dir / ours).c_str(), 0600);
  const std::string linked = TempNameFor("RESULT.txt", 8, 0), kept = dir / "kept.txt";
  WriteFile(kept, "kept");
  ASSERT_EQ(::link(kept.c_str(), (dir / linked).c_str()), 0);
  const std::string pointing = TempNameFor("RESULT.txt", 9, 0);
  ASSERT_EQ(::symlink("kept.txt", (dir / pointing).c_str()), 0);
  const std::string folder = TempNameFor("RESULT.txt", 10, 0);
  ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
  WriteFile(dir / ".RESULT.txt.abc123", "half an ans");
  WriteFile(dir / "~12345.tmp", "9");

  WriteAnswerFile(files, path, "11");
  EXPECT_EQ(ReadFile(path), "11\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / ours));
  EXPECT_EQ(ListDir(dir.path()), ".RESULT.txt.abc123 " + linked + " " + pointing + " " + folder +
                                     " RESULT.txt kept.txt ~12345.tmp");
  EXPECT_EQ(ReadFile(kept), "kept");
}

TEST_F(AnswerFile, LeavesATemporaryFileAnotherCopyIsStillWriting) {
  // Another session's copy, half way through its own write in this folder.
  const std::string busy = dir / TempNameFor("RESULT.txt", 11, 0);
  std::unique_ptr<WritableFile> writer;
  ASSERT_EQ(files.CreateNew(busy, &writer), 0);
  ASSERT_EQ(writer->Write("4", 1), 0);
  WriteAnswerFile(files, path, "11");
  EXPECT_EQ(ReadFile(path), "11\r\n");
  EXPECT_EQ(ReadFile(busy), "4") << "another copy's write was taken away";
}

TEST_F(AnswerFile, ADirectoryAtThePathIsAccessDenied) {
  std::filesystem::create_directory(path);
  EXPECT_EQ(WriteExpectingError(files, "11"), io_code::kAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(ListDir(dir.path()), "RESULT.txt");
  // Once the cause is gone the same write works.
  std::filesystem::remove(path);
  WriteAnswerFile(files, path, "11");
  EXPECT_EQ(ReadFile(path), "11\r\n");
}

TEST_F(AnswerFile, AReadOnlyFileIsAccessDeniedAndKept) {
  WriteFile(path, "old\r\n");
  ::chmod(path.c_str(), 0444);
  EXPECT_EQ(WriteExpectingError(files, "11"), io_code::kAccessDenied);
  EXPECT_EQ(ReadFile(path), "old\r\n");
  EXPECT_EQ(ListDir(dir.path()), "RESULT.txt");
  ::chmod(path.c_str(), 0644);
  WriteAnswerFile(files, path, "11");
  EXPECT_EQ(ReadFile(path), "11\r\n");
}

// Runs `body` in a child as the ordinary user 65534; its exit code, or -1
// when privileges cannot be dropped here (the caller skips then).
template <class Body>
int AsAnotherUser(Body body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 100 ? WEXITSTATUS(status) : -1;
}

int WriteCode(FileOps& files, const std::string& path, const std::string& answer) {
  try {
    WriteAnswerFile(files, path, answer);
  } catch (const EInOutError& e) {
    return e.ErrorCode;
  }
  return 0;
}

TEST_F(AnswerFile, AFileWeCannotWriteButMayReplaceIsNotReadOnly) {
  // A 0644 answer left by a run as root, in a folder of the user's own: the
  // folder decides, as it would for any program; only a file with no write
  // bit at all counts as read-only.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave a file of root's";
  ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  WriteFile(path, "root's answer\r\n");
  ::chmod(path.c_str(), 0644);
  const int code = AsAnotherUser([&] { return WriteCode(files, path, "11"); });
  if (code < 0) GTEST_SKIP() << "needs root to act as another user";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(path), "11\r\n");
  EXPECT_EQ(ListDir(dir.path()), "RESULT.txt");
}

TEST_F(AnswerFile, TheTemporaryFileIsPrivateUntilCompleteThenGetsTheUsualMode) {
  // Seen from inside the write: the temporary file's mode before each step.
  struct Spy : ForwardingFileOps {
    using ForwardingFileOps::ForwardingFileOps;
    int CreateNew(const std::string& p, std::unique_ptr<WritableFile>* file) override {
      temp_path = p;
      return real.CreateNew(p, file);
    }
    int Rename(const std::string& from, const std::string& to) override {
      struct stat st;
      mode_before_rename = ::stat(from.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
      return real.Rename(from, to);
    }
    std::string temp_path;
    mode_t mode_before_rename = 0;
  };
  const mode_t old_mask = ::umask(022);
  posix::PosixFileOps ops;  // takes the umask of its creation, as the program's does
  Spy spy(ops);
  // A write killed half way leaves its temporary file: nobody else may read it.
  const std::string temp = dir / TempNameFor("RESULT.txt", 1, 0);
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(ops.CreateNew(temp, &file), 0);
  ASSERT_EQ(file->Write("half", 4), 0);
  struct stat st;
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  file.reset();
  ::unlink(temp.c_str());

  WriteAnswerFile(spy, path, "11");
  ::umask(old_mask);
  EXPECT_EQ(spy.mode_before_rename, 0644u) << "the final mode, given before the rename";
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(AnchoredAnswerFile, TheFolderOpenedAtStartIsWrittenEvenIfItsNameNowLeadsElsewhere) {
  TempDir top;
  const std::string program_dir = top / "program", elsewhere = top / "elsewhere";
  ASSERT_EQ(::mkdir(program_dir.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  posix::PosixFileOps files;
  files.AnchorTo(program_dir + "/",
                 posix::UniqueFd(::open(program_dir.c_str(), O_RDONLY | O_DIRECTORY)));
  // Someone who can write the parent swaps the folder for a link after the start.
  ASSERT_EQ(::rename(program_dir.c_str(), (top / "moved").c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), program_dir.c_str()), 0);
  WriteAnswerFile(files, program_dir + "/RESULT.txt", " 11 ");
  EXPECT_EQ(ReadFile(top / "moved/RESULT.txt"), "11\r\n");
  EXPECT_EQ(ListDir(top / "moved"), "RESULT.txt");
  EXPECT_EQ(ListDir(elsewhere), "");
}

TEST(AnchoredAnswerFile, NoFolderOrAnotherFolderWritesNothing) {
  TempDir top;
  const std::string program_dir = top / "program";
  ASSERT_EQ(::mkdir(program_dir.c_str(), 0755), 0);
  struct Case {
    std::string folder;
    bool open_it;
    std::string path;
  } cases[] = {
      {"", false, "RESULT.txt"},  // no folder found: the bare name must not go to the cwd
      {program_dir + "/", false, program_dir + "/RESULT.txt"},
      {program_dir + "/", true, top / "RESULT.txt"},
      {program_dir + "/", true, program_dir + "/sub/RESULT.txt"},
  };
  const int cwd = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::chdir(top.path().c_str()), 0);
  for (const Case& c : cases) {
    posix::PosixFileOps files;
    files.AnchorTo(c.folder,
                   posix::UniqueFd(c.open_it ? ::open(program_dir.c_str(), O_RDONLY) : -1));
    EXPECT_EQ(WriteCode(files, c.path, "11"), io_code::kPathNotFound) << c.path;
  }
  EXPECT_EQ(::fchdir(cwd), 0);
  ::close(cwd);
  EXPECT_EQ(ListDir(top.path()), "program");
  EXPECT_EQ(ListDir(program_dir), "");
}

TEST_F(AnswerFile, AReadOnlyFolderIsAccessDenied) {
  ::chmod(dir.path().c_str(), 0555);
  // Root writes anywhere: try as an ordinary user then.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    int code = 0;
    try {
      WriteAnswerFile(files, path, "11");
    } catch (const EInOutError& e) {
      code = e.ErrorCode;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot drop root privileges here";
  EXPECT_EQ(WEXITSTATUS(status), io_code::kAccessDenied);
  EXPECT_EQ(ListDir(dir.path()), "");
}

// Real file operations with one step made to fail.
class FaultyFileOps : public ForwardingFileOps {
 public:
  enum Step { kCreate, kFirstWrite, kSecondWrite, kFlush, kClose, kRename };
  FaultyFileOps(FileOps& real, Step step, int code)
      : ForwardingFileOps(real), step_(step), code_(code) {}

  int CreateNew(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    if (step_ == kCreate) return code_;
    std::unique_ptr<WritableFile> inner;
    if (int err = real.CreateNew(path, &inner)) return err;
    *file = std::make_unique<File>(std::move(inner), *this);
    return 0;
  }
  int Rename(const std::string& from, const std::string& to) override {
    return step_ == kRename ? code_ : real.Rename(from, to);
  }

 private:
  struct File : WritableFile {
    File(std::unique_ptr<WritableFile> inner, FaultyFileOps& ops)
        : inner(std::move(inner)), ops(ops) {}
    int Write(const char* data, std::size_t size) override {
      const Step now = writes++ == 0 ? kFirstWrite : kSecondWrite;
      if (ops.step_ == now) {
        inner->Write(data, size / 2);  // half of it reached the disk
        return ops.code_;
      }
      return inner->Write(data, size);
    }
    int Flush() override { return ops.step_ == kFlush ? ops.code_ : inner->Flush(); }
    int Close() override { return ops.step_ == kClose ? ops.code_ : inner->Close(); }
    int Truncate() override { return inner->Truncate(); }
    FileFacts Facts() override { return inner->Facts(); }
    std::unique_ptr<WritableFile> inner;
    FaultyFileOps& ops;
    int writes = 0;
  };
  Step step_;
  int code_;
};

TEST_F(AnswerFile, AFailureAtAnyStepLeavesNoPartialAnswer) {
  const struct {
    FaultyFileOps::Step step;
    int code;
    const char* text;
  } cases[] = {
      {FaultyFileOps::kCreate, 5, "File access denied"},
      {FaultyFileOps::kFirstWrite, 112, "Disk full"},
      {FaultyFileOps::kSecondWrite, 112, "Disk full"},
      {FaultyFileOps::kFlush, io_code::kErrno | 5, "I/O error 5"},
      {FaultyFileOps::kClose, 1117, "I/O error 1117"},
      {FaultyFileOps::kRename, 1117, "I/O error 1117"},
  };
  for (const auto& c : cases) {
    WriteFile(path, "an earlier run's answer\r\n");
    FaultyFileOps faulty(files, c.step, c.code);
    try {
      WriteAnswerFile(faulty, path, "11");
      ADD_FAILURE() << "no error at step " << c.step;
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, c.code);
      EXPECT_STREQ(e.what(), c.text);
    }
    // Neither the old answer nor a part of the new one: the caller sees no answer.
    EXPECT_EQ(ListDir(dir.path()), "") << "step " << c.step;
  }
}

}  // namespace
}  // namespace bq

namespace bq {
namespace {

// A folder in memory that answers as Windows does where the answer file is
// held by another program: a reader without delete sharing blocks both the
// delete and the move; one with delete sharing lets the delete through, and
// the name stays taken ("delete pending") until the reader goes.
class HeldFolder : public FileOps {
 public:
  struct Entry {
    std::string bytes;
    enum Holder { kNone, kReader, kDeleteSharingReader } holder = kNone;
    bool pending = false;
    bool link = false;  // a link to a file elsewhere, as the system reports it
    unsigned links = 1;
  };
  std::map<std::string, Entry> files;
  int taken_names = 0;  // temporary names found taken before one is free

  FileFacts Inspect(const std::string& p) override {
    auto it = files.find(p);
    if (it == files.end()) return {};
    return FactsOf(it->second);
  }
  int CreateNew(const std::string& p, std::unique_ptr<WritableFile>* file) override {
    if (taken_names > 0 || files.count(p)) {
      --taken_names;
      return io_code::kFileExists;
    }
    files[p] = {};
    *file = std::make_unique<File>(files[p]);
    return 0;
  }
  int OpenExisting(const std::string& p, std::unique_ptr<WritableFile>* file) override {
    auto it = files.find(p);
    if (it == files.end()) return io_code::kFileNotFound;
    *file = std::make_unique<File>(it->second);
    return 0;
  }
  int Rename(const std::string& from, const std::string& to) override {
    auto it = files.find(to);
    if (it != files.end() && it->second.pending) return io_code::kAccessDenied;
    if (it != files.end() && it->second.holder != Entry::kNone) return io_code::kSharingViolation;
    files[to] = files[from];
    files.erase(from);
    return 0;
  }
  int Remove(const std::string& p) override {
    auto it = files.find(p);
    if (it == files.end()) return io_code::kFileNotFound;
    if (it->second.holder == Entry::kReader) return io_code::kSharingViolation;
    if (it->second.holder == Entry::kDeleteSharingReader) {
      it->second.pending = true;
    } else {
      files.erase(it);
    }
    return 0;
  }
  std::vector<std::string> Names(const std::string& folder) override {
    std::vector<std::string> names;
    for (const auto& [p, _] : files) names.push_back(p.substr(folder.size()));
    return names;
  }
  std::uint32_t NameSeed() override { return 42; }

  // The reader lets go: a pending file goes with it.
  void Release(const std::string& p) {
    if (files[p].pending) files.erase(p);
    else files[p].holder = Entry::kNone;
  }

 private:
  static FileFacts FactsOf(const Entry& e) {
    FileFacts f;
    f.exists = true;
    f.link = e.link;
    f.links = e.links;
    f.delete_pending = false;  // as Wine reports it: never
    return f;
  }
  struct File : WritableFile {
    explicit File(Entry& e) : e(e) {}
    int Write(const char* data, std::size_t size) override {
      e.bytes.append(data, size);
      return 0;
    }
    int Flush() override { return 0; }
    int Close() override { return 0; }
    int Truncate() override {
      e.bytes.clear();
      return 0;
    }
    FileFacts Facts() override { return FactsOf(e); }
    Entry& e;
  };
};

int WriteInto(FileOps& files, const std::string& answer) {
  try {
    WriteAnswerFile(files, "C:\\bq\\RESULT.txt", answer, "\\/");
  } catch (const EInOutError& e) {
    return e.ErrorCode;
  }
  return 0;
}

TEST(HeldAnswerFile, AReaderWithoutDeleteSharingGetsTheAnswerInPlace) {
  HeldFolder folder;
  folder.files["C:\\bq\\RESULT.txt"] = {"old\r\n", HeldFolder::Entry::kReader};
  EXPECT_EQ(WriteInto(folder, " 11 "), 0);
  EXPECT_EQ(folder.files["C:\\bq\\RESULT.txt"].bytes, "11\r\n");
  EXPECT_EQ(folder.files.size(), 1u) << "the temporary file is gone";
}

// (what holds the file, the error, what the file holds afterwards)
TEST(HeldAnswerFile, NeverWritesThroughALinkNorIntoAFileThatGoesAway) {
  using E = HeldFolder::Entry;
  const struct {
    const char* what;
    E entry;
    int code;
  } cases[] = {
      {"a link", {"important\r\n", E::kReader, false, true, 1}, io_code::kAccessDenied},
      {"a hard link", {"important\r\n", E::kReader, false, false, 2}, io_code::kAccessDenied},
      {"delete sharing", {"old\r\n", E::kDeleteSharingReader}, io_code::kDeletePending},
  };
  for (const auto& c : cases) {
    HeldFolder folder;
    folder.files["C:\\bq\\RESULT.txt"] = c.entry;
    EXPECT_EQ(WriteInto(folder, "11"), c.code) << c.what;
    EXPECT_EQ(folder.files["C:\\bq\\RESULT.txt"].bytes, c.entry.bytes) << c.what;
    EXPECT_EQ(folder.files.size(), 1u) << c.what << ": the temporary file is gone";
    // Once the reader has let go, the next confirm writes the answer.
    folder.Release("C:\\bq\\RESULT.txt");
    folder.files["C:\\bq\\RESULT.txt"].link = false;
    folder.files["C:\\bq\\RESULT.txt"].links = 1;
    EXPECT_EQ(WriteInto(folder, "11"), 0) << c.what;
    EXPECT_EQ(folder.files["C:\\bq\\RESULT.txt"].bytes, "11\r\n") << c.what;
  }
}

TEST(HeldAnswerFile, TakenTemporaryNamesAreSkippedAHundredAreAnError) {
  HeldFolder folder;
  folder.taken_names = 99;
  EXPECT_EQ(WriteInto(folder, "11"), 0);
  EXPECT_EQ(folder.files["C:\\bq\\RESULT.txt"].bytes, "11\r\n");
  folder.taken_names = 100;
  EXPECT_EQ(WriteInto(folder, "12"), io_code::kFileExists);
}

}  // namespace
}  // namespace bq
