// The command-line rule and the paths derived from the module path.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "ui/launch_settings.h"

namespace bq {
namespace {

using Args = std::vector<std::string>;

// The expected list includes the program name as element 0. Since raw is a C string, a row cannot
// carry a NUL byte, so that case has its own test.
struct SplitCase {
  const char* raw;
  Args args;
};

TEST(SplitCommandLine, FollowsThePlatformRule) {
  // Literals are broken after some hex escapes because an escape swallows every hex digit that
  // follows: "\x01a" would be the single byte 0x1A. Quotes group blanks and are dropped, even in
  // mid-word, so pre"in side"post gives one argument, prein sidepost.
  const SplitCase cases[] = {
      {"", {}},
      {"Brimquell", {"Brimquell"}},
      {"Brimquell 2+9=", {"Brimquell", "2+9="}},
      {"  Brimquell \t\r\n 2+9=  ", {"Brimquell", "2+9="}},
      // Every byte 1 to 32 separates; 33 and up (and 8-bit bytes) do not.
      {"B\x01"
       "a\x1f"
       "b\x7f"
       "c\xe9",
       {"B", "a",
        "b\x7f"
        "c\xe9"}},
      {"\"C:\\Program Files\\Brimquell.exe\" x", {"C:\\Program Files\\Brimquell.exe", "x"}},
      {"B \"two words\" \"a caption\"", {"B", "two words", "a caption"}},
      {"B pre\"in side\"post", {"B", "prein sidepost"}},
      {"B \"unclosed runs to the end", {"B", "unclosed runs to the end"}},
      // An empty pair of quotes where an argument begins is skipped like a blank,
      // so the caption becomes argument 1.
      {"B \"\" \"Enter the code\"", {"B", "Enter the code"}},
      {"B \"\"\"\" x", {"B", "x"}},
      {"B \"\"x", {"B", "x"}},
      {"B a\"\"b", {"B", "ab"}},
      {"B \"\"", {"B"}},
      {"B \"", {"B"}},
      {"B one two three four", {"B", "one", "two", "three", "four"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.raw), c.args) << "raw: [" << c.raw << "]";
  }
}

// The explicit length 5 keeps the NUL and the y in the view; built from the pointer alone, it
// would already stop after x.
TEST(SplitCommandLine, NulEndsTheLine) {
  EXPECT_EQ(SplitCommandLine(std::string_view("B x\0y", 5)), (Args{"B", "x"}));
}

// Dropping the empty entry moves the caption from index 2 to index 1, as an empty pair of quotes
// does in a raw line.
TEST(ArgsFromArgv, DropsEmptyArgumentsButKeepsBlankOnes) {
  const char* argv[] = {"Brimquell", "", "Enter the code", " ", "extra"};
  EXPECT_EQ(ArgsFromArgv(5, argv), (Args{"Brimquell", "Enter the code", " ", "extra"}));
}

// Only the listed separators end the folder, so with "/" alone the backslash in odd\name is kept.
// With no separator the folder is empty and the bare file name results.
TEST(ResultPath, IsTheModuleFolderPlusResultTxt) {
  struct {
    const char* module;
    const char* separators;
    const char* result;
    const char* title;
  } cases[] = {
      {"C:\\Tools\\Brimquell.exe", "\\/", "C:\\Tools\\RESULT.txt", "Brimquell"},
      {"C:/Tools/sub.dir/Brimquell.exe", "\\/", "C:/Tools/sub.dir/RESULT.txt", "Brimquell"},
      {"\\\\?\\C:\\a long\\path\\Quiz.EXE", "\\/", "\\\\?\\C:\\a long\\path\\RESULT.txt", "Quiz"},
      {"/opt/brimquell/Brimquell", "/", "/opt/brimquell/RESULT.txt", "Brimquell"},
      {"/opt/odd\\name/Brimquell", "/", "/opt/odd\\name/RESULT.txt", "Brimquell"},
      {"Brimquell", "/", "RESULT.txt", "Brimquell"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResultPathFor(c.module, c.separators), c.result) << c.module;
    EXPECT_EQ(ApplicationTitleFor(c.module, c.separators), c.title) << c.module;
  }
}

}  // namespace
}  // namespace bq
