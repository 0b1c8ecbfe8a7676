// The stretches of the answer field a code page changes, and where the caret
// and the selection go after them, with a stand-in for the system's
// conversion: Ж is lacked ("?"), ā has a look-alike ("a"), æ becomes two
// letters, and a character outside the 16-bit range becomes "??" unless it is
// held whole (as the UTF-8 code page does).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/code_page_rewrite.h"

namespace bq::text {
namespace {

std::u16string Hold(std::u16string_view c) {
  if (c == u"Ж") return u"?";
  if (c == u"ā") return u"a";
  if (c == u"æ") return u"ae";
  if (c == u"😃") return u"😃";  // held whole
  if (c.size() == 2 || (c[0] >= 0xD800 && c[0] <= 0xDFFF)) return std::u16string(c.size(), u'?');
  return std::u16string(c);
}

TEST(CodePageRewrite, ChangesOnlyTheCharactersTheCodePageLacks) {
  const std::u16string lone_high(1, char16_t{0xD83D}), lone_low(1, char16_t{0xDE00});
  const struct {
    std::u16string text;
    std::vector<Rewrite> rewrites;
  } cases[] = {
      {u"", {}},
      {u"1234", {}},
      {u"12Ж34", {{2, 3, u"?"}}},
      {u"Жā1Ж", {{0, 2, u"?a"}, {3, 4, u"?"}}},  // neighbours joined
      {u"1😀2", {{1, 3, u"??"}}},                 // a pair is one character
      {u"😃😀", {{2, 4, u"??"}}},
      {u"1" + lone_high + u"2", {{1, 2, u"?"}}},  // a lone half alone
      {lone_low + lone_high, {{0, 2, u"??"}}},
      {u"xæy", {{1, 2, u"ae"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RewritesToHold(c.text, Hold), c.rewrites)
        << std::string(c.text.begin(), c.text.end());
  }
}

// The caret and the selection stay on the characters the user left them by.
TEST(CodePageRewrite, PositionsFollowTheirCharacters) {
  const std::vector<Rewrite> same{{2, 3, u"?"}};     // 12Ж34 -> 12?34
  const std::vector<Rewrite> longer{{1, 2, u"ae"}};  // xæyz -> xaeyz
  const std::vector<Rewrite> two{{0, 1, u"ae"}, {3, 5, u"?"}};
  const struct {
    const std::vector<Rewrite>* rewrites;
    std::size_t before, after;
  } cases[] = {
      {&same, 0, 0},   {&same, 2, 2},   {&same, 3, 3}, {&same, 5, 5}, {&longer, 1, 1},
      {&longer, 2, 3}, {&longer, 4, 5}, {&two, 0, 0},  {&two, 1, 2},  {&two, 3, 4},
      {&two, 4, 5},    {&two, 5, 5},    {&two, 7, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PositionAfter(c.before, *c.rewrites), c.after) << c.before;
  }
}

}  // namespace
}  // namespace bq::text
