// The answer file: trimming, the exact bytes, replacement, and failures that
// give the right error and never leave a partial answer behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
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
  EXPECT_EQ(posix::IoCodeFromErrno(EACCES), 5);
  EXPECT_EQ(posix::IoCodeFromErrno(EISDIR), 5);
  EXPECT_EQ(posix::IoCodeFromErrno(EROFS), 5);
  EXPECT_EQ(posix::IoCodeFromErrno(ENOSPC), 112);
  EXPECT_EQ(IoErrorText(posix::IoCodeFromErrno(EIO)), "I/O error " + std::to_string(EIO));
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

// The Windows program's temporary name must fit wherever the answer file's
// name fits, and a retry after a clash must try a name not tried before.
TEST(TempNameFor, IsNoLongerThanTheTargetAndNewOnEveryAttempt) {
  struct Case {
    const char* target;
    std::size_t length;
    std::size_t distinct;  // in 100 attempts: one hex digit has only 16 names
  } cases[] = {
      {"RESULT.txt", 10, 100}, {"A-much-longer-answer-name.txt", 13, 100}, {"a.txt", 6, 16}};
  for (const Case& c : cases) {
    for (std::uint32_t seed : {0u, 1u, 0x1234u, 0xFFFFFFFFu}) {
      std::set<std::string> names;
      for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TempNameFor(c.target, seed, attempt);
        EXPECT_EQ(name.size(), c.length) << name;
        EXPECT_EQ(name.front(), '~') << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
        names.insert(name);
      }
      EXPECT_EQ(names.size(), c.distinct) << c.target << " seed " << seed;
    }
  }
  EXPECT_NE(TempNameFor("RESULT.txt", 1, 0), TempNameFor("RESULT.txt", 2, 0));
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
class FaultyFileOps : public FileOps {
 public:
  enum Step { kCreate, kFirstWrite, kSecondWrite, kFlush, kClose, kReplace };
  FaultyFileOps(FileOps& real, Step step, int code) : real_(real), step_(step), code_(code) {}

  void Remove(const std::string& path) override { real_.Remove(path); }
  int CreateTempBeside(const std::string& target, std::string* temp,
                       std::unique_ptr<WritableFile>* file) override {
    if (step_ == kCreate) return code_;
    std::unique_ptr<WritableFile> inner;
    if (int err = real_.CreateTempBeside(target, temp, &inner)) return err;
    *file = std::make_unique<File>(std::move(inner), *this);
    return 0;
  }
  int Replace(const std::string& from, const std::string& to) override {
    return step_ == kReplace ? code_ : real_.Replace(from, to);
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
    std::unique_ptr<WritableFile> inner;
    FaultyFileOps& ops;
    int writes = 0;
  };
  FileOps& real_;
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
      {FaultyFileOps::kReplace, 32, "I/O error 32"},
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
