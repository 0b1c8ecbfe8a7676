// The faces kept between starts: an answer comes back only while everything
// it was chosen from is as it was, and a store that is not a whole one of
// ours is never taken.
#include "canvas/face_answers.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bq::canvas {
namespace {

namespace fs = std::filesystem;

const char* const kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A request with the characters the store must escape.
const char* const kRequest = "xft DejaVu Sans 0 13 %20:dpi=96";

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Unparsed(const FcPattern* pattern) {
  FcChar8* text = FcNameUnparse(const_cast<FcPattern*>(pattern));
  std::string s = text ? reinterpret_cast<const char*>(text) : "";
  std::free(text);
  return s;
}

// A configuration of its own (one font folder with one face, copied so that
// it can be changed) made current, a home of its own, and the answer for
// one face kept in a store beside them.
class FaceAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Spaces and a percent sign in every path the store writes down.
    root_ = fs::path(::testing::TempDir()) / ("bq answers %41 " + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "fonts");
    fs::create_directories(root_ / "home");
    fs::copy_file(kFace, root_ / "fonts" / "face.ttf");
    Write(root_ / "fonts.conf", "<fontconfig><dir>" + (root_ / "fonts").string() +
                                    "</dir><cachedir>" + (root_ / "cache").string() +
                                    "</cachedir></fontconfig>\n");
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "FC_LANG"}) {
      ::unsetenv(name);
    }
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    LoadConfiguration();
    store_ = root_ / "home" / "brimquell-faces";

    FaceAnswers answers;
    EXPECT_FALSE(answers.Load(store_.string()));  // none yet
    FcPattern* match = Match();
    ASSERT_NE(match, nullptr);
    answer_ = Unparsed(match);
    answers.Keep(kRequest, match);
    FcPatternDestroy(match);
    ASSERT_TRUE(answers.Save(store_.string()));
  }

  void TearDown() override {
    FcConfigSetCurrent(nullptr);
    fs::remove_all(root_);
  }

  void LoadConfiguration() {
    FcConfig* config = FcConfigCreate();
    ASSERT_TRUE(FcConfigParseAndLoad(
        config, reinterpret_cast<const FcChar8*>((root_ / "fonts.conf").c_str()), FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(config));
    ASSERT_TRUE(FcConfigSetCurrent(config));
    FcConfigDestroy(config);  // the current one holds it
  }

  FcPattern* Match() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:pixelsize=13"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
  }

  fs::path root_, store_;
  std::string answer_;
};

TEST_F(FaceAnswersTest, AnAnswerComesBackWholeWhileNothingChanged) {
  FaceAnswers answers;
  ASSERT_TRUE(answers.Load(store_.string()));
  FcPattern* kept = answers.Find(kRequest);
  ASSERT_NE(kept, nullptr);
  FcChar8* file = nullptr;
  ASSERT_EQ(FcPatternGetString(kept, FC_FILE, 0, &file), FcResultMatch);
  EXPECT_EQ(fs::path(reinterpret_cast<const char*>(file)), root_ / "fonts" / "face.ttf");
  // Everything but the languages and the names in other languages, as fontconfig gave it.
  EXPECT_NE(Unparsed(kept).find(":file="), std::string::npos);
  EXPECT_NE(answer_.find("charset="), std::string::npos);
  EXPECT_NE(Unparsed(kept).find("charset="), std::string::npos);
  EXPECT_EQ(Unparsed(kept).find("lang="), std::string::npos);
  FcPatternDestroy(kept);
  EXPECT_EQ(answers.Find("xft DejaVu Sans 0 14 %20:dpi=96"), nullptr);

  // Private to the user, and written again only when something changed.
  struct stat s {};
  ASSERT_EQ(::stat(store_.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
  EXPECT_FALSE(answers.Save(store_.string()));
  answers.Forget(kRequest);
  EXPECT_EQ(answers.Find(kRequest), nullptr);
  EXPECT_TRUE(answers.Save(store_.string()));
  FaceAnswers none_left;
  EXPECT_FALSE(none_left.Load(store_.string()));
}

TEST_F(FaceAnswersTest, AnAnswerKeptWithOnlySomeElementsComesBackWithThoseAndTheFile) {
  FaceAnswers answers;
  ASSERT_TRUE(answers.Load(store_.string()));
  FcPattern* match = Match();
  answers.Keep("canvas", match, {FC_INDEX});
  FcPatternDestroy(match);
  ASSERT_TRUE(answers.Save(store_.string()));
  FaceAnswers reread;
  ASSERT_TRUE(reread.Load(store_.string()));
  FcPattern* slim = reread.Find("canvas");
  ASSERT_NE(slim, nullptr);
  EXPECT_EQ(Unparsed(slim), ":file=" + (root_ / "fonts" / "face.ttf").string() + ":index=0");
  FcPatternDestroy(slim);
}

TEST_F(FaceAnswersTest, AnyChangeToWhatTheAnswerWasChosenFromSetsItAside) {
  const fs::path home = root_ / "home";
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"the configuration file written",
       [&] { Write(root_ / "fonts.conf", Read(root_ / "fonts.conf") + "<!-- -->\n"); }},
      {"a face added to the font folder",
       [&] { fs::copy_file(kFace, root_ / "fonts" / "more.ttf"); }},
      {"the kept face made unreadable",
       [&] { fs::permissions(root_ / "fonts" / "face.ttf", fs::perms::none); }},
      {"the kept face replaced",
       [&] {
         fs::remove(root_ / "fonts" / "face.ttf");
         fs::copy_file(kFace, root_ / "fonts" / "face.ttf");
       }},
      {"a user's ~/.fonts.conf made", [&] { Write(home / ".fonts.conf", "<fontconfig/>\n"); }},
      {"a user's ~/.config/fontconfig made",
       [&] { fs::create_directories(home / ".config" / "fontconfig"); }},
      {"a user's font folder made",
       [&] { fs::create_directories(home / ".local" / "share" / "fonts"); }},
      {"another language for the names", [&] { ::setenv("FC_LANG", "ru", 1); }},
      {"another configuration folder named",
       [&] { ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    TearDown();
    SetUp();
    change();
    FaceAnswers answers;
    EXPECT_FALSE(answers.Load(store_.string()));
    EXPECT_EQ(answers.Find(kRequest), nullptr);
  }
}

TEST_F(FaceAnswersTest, AChangeWhileTheProgramRunsIsNotTakenForWhatItsAnswersCameFrom) {
  // Written at the end, the answers still carry the stamp of what they were
  // chosen from: the configuration as it was set up, each face as it was kept.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a user's ~/.fonts.conf made", [&] { Write(root_ / "home" / ".fonts.conf", "<x/>\n"); }},
      {"the configuration file written",
       [&] { Write(root_ / "fonts.conf", Read(root_ / "fonts.conf") + "<!-- -->\n"); }},
      {"the kept face replaced",
       [&] {
         fs::remove(root_ / "fonts" / "face.ttf");
         fs::copy_file(kFace, root_ / "fonts" / "face.ttf");
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    TearDown();
    SetUp();
    FaceAnswers answers;
    ASSERT_TRUE(answers.Load(store_.string()));
    answers.StampConfiguration();
    FcPattern* match = Match();
    answers.Keep("another", match);
    FcPatternDestroy(match);
    change();
    ASSERT_TRUE(answers.Save(store_.string()));
    EXPECT_FALSE(FaceAnswers().Load(store_.string()));
  }
  // Set up only after a change (for a face the store did not hold): what
  // the store held is not written back with the new stamp, the new face is.
  TearDown();
  SetUp();
  FaceAnswers answers;
  ASSERT_TRUE(answers.Load(store_.string()));
  Write(root_ / "home" / ".fonts.conf", "<x/>\n");
  answers.StampConfiguration();
  FcPattern* match = Match();
  answers.Keep("another", match);
  FcPatternDestroy(match);
  ASSERT_TRUE(answers.Save(store_.string()));
  FaceAnswers later;
  ASSERT_TRUE(later.Load(store_.string()));
  EXPECT_FALSE(later.Holds(kRequest));
  EXPECT_TRUE(later.Holds("another"));
}

TEST_F(FaceAnswersTest, AStoreThatIsNotAWholeOneOfOursIsNotTaken) {
  const std::string good = Read(store_);
  ASSERT_EQ(good.back(), '\n');
  const std::string answer_line =
      good.substr(good.find("\nanswer ") + 1, good.find("\nend ") - good.find("\nanswer "));
  const std::string ending = good.substr(good.find("\nend ") + 1);
  const std::vector<std::pair<const char*, std::string>> stores = {
      {"empty", ""},
      {"another program's", "some-cache 1\n"},
      {"cut short inside the last line", good.substr(0, good.size() - 10)},
      {"cut short at a line's end", good.substr(0, good.find("\nend ") + 1)},
      {"lines lost in the middle", good.substr(0, good.find("\npath ") + 1) + answer_line + ending},
      {"no answers", good.substr(0, good.find("\nanswer ") + 1) + ending},
      {"a line after the end", good + "answer other :file=/x\n"},
      {"a line of no known kind", "colour red\n" + good},
      {"an escape cut off", good.substr(0, good.size() - 1) + "%4\n"},
      {"an answer of a file not stamped",
       good.substr(0, good.find("\nend ") + 1) + "answer other :file=/etc/passwd\n" + ending},
      {"far too large", good + std::string(2 << 20, '#') + "\n"},
  };
  for (const auto& [what, text] : stores) {
    SCOPED_TRACE(what);
    Write(store_, text);
    FaceAnswers answers;
    EXPECT_FALSE(answers.Load(store_.string()));
    EXPECT_EQ(answers.Find(kRequest), nullptr);
  }
  // Not one that another user wrote or could have written: a store left as
  // Save leaves it, but owned by someone else or writable by others.
  Write(store_, good);
  ASSERT_TRUE(FaceAnswers().Load(store_.string()));
  for (const mode_t mode : {0620, 0602, 0666}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(store_.c_str(), mode), 0);
    EXPECT_FALSE(FaceAnswers().Load(store_.string()));
  }
  ASSERT_EQ(::chmod(store_.c_str(), 0644), 0);
  EXPECT_TRUE(FaceAnswers().Load(store_.string()));  // readable by others: nothing secret
  if (::geteuid() == 0) {  // as a test run by root
    ASSERT_EQ(::chown(store_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(store_.c_str(), 0600), 0);
    EXPECT_FALSE(FaceAnswers().Load(store_.string()));
  }
  // Neither a folder nor a FIFO no one writes (which must not hold the start).
  fs::remove(store_);
  fs::create_directory(store_);
  EXPECT_FALSE(FaceAnswers().Load(store_.string()));
  fs::remove(store_);
  ASSERT_EQ(::mkfifo(store_.c_str(), 0600), 0);
  EXPECT_FALSE(FaceAnswers().Load(store_.string()));
}

TEST_F(FaceAnswersTest, AStoreThatCannotBeWrittenLeavesNothingBehind) {
  FaceAnswers answers;
  answers.Load(store_.string());
  FcPattern* match = Match();
  answers.Keep("another", match);
  FcPatternDestroy(match);
  EXPECT_FALSE(answers.Save((root_ / "missing" / "brimquell-faces").string()));
  EXPECT_FALSE(answers.Save(""));
  fs::permissions(root_ / "home", fs::perms::owner_read | fs::perms::owner_exec);
  if (::access((root_ / "home").c_str(), W_OK) != 0) {  // root writes anyway
    EXPECT_FALSE(answers.Save(store_.string()));
  }
  fs::permissions(root_ / "home", fs::perms::owner_all);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root_ / "home")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"brimquell-faces"});
  // A store not used (never loaded) keeps nothing and writes nothing.
  FaceAnswers unused;
  match = Match();
  unused.Keep(kRequest, match);
  FcPatternDestroy(match);
  EXPECT_EQ(unused.Find(kRequest), nullptr);
  EXPECT_FALSE(unused.Save(store_.string()));
}

}  // namespace
}  // namespace bq::canvas
