// The shared UTF-8 walk: where each sequence ends and the code point it names,
// on text that mixes well-formed sequences with bytes that start none.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace bq::utf8 {
namespace {

TEST(Utf8, WalksWellFormedSequencesAndDecodesEveryStep) {
  const struct {
    std::string_view text;
    std::vector<std::uint32_t> code_points;  // one per step of the walk
  } cases[] = {
      {"2+9=", {'2', '+', '9', '='}},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},    // 2, 3 and 4 bytes
      {"\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", {0x7FF, 0xFFFF, 0x10FFFF}},  // each length's last
      {"\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", {0x80, 0x800, 0x10000}},     // and its first
      {"\xC0\xAF", {0xC0, 0xAF}},                                           // overlong
      {"\xE0\x9F\xBF", {0xE0, 0x9F, 0xBF}},                                 // overlong, three bytes
      {"\xED\xA0\x80", {0xED, 0xA0, 0x80}},                                 // a surrogate
      {"\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},                       // above U+10FFFF
      {"\xF5\xFF\x80", {0xF5, 0xFF, 0x80}},                                 // never valid
      {"a\xF0\x9F\x98", {'a', 0xF0, 0x9F, 0x98}},                           // cut short
      {"\xE2\x82x", {0xE2, 0x82, 'x'}},                                     // broken inside
      {std::string_view("\0\xD0\xB4", 3), {0, 0x434}},
      {"\xF0\xE2\x82\xAC\x80", {0xF0, 0x20AC, 0x80}},  // a lead byte cut short by another
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> walked;
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < c.text.size();) {
      const std::size_t len = SequenceLength(c.text, pos);
      ASSERT_GE(len, 1u);
      ASSERT_LE(pos + len, c.text.size());
      walked.push_back(Decode(c.text.substr(pos, len)));
      starts.push_back(pos);
      pos += len;
    }
    EXPECT_EQ(walked, c.code_points) << c.text;
    // Backwards, the same steps.
    std::vector<std::size_t> back;
    for (std::size_t pos = c.text.size(); pos > 0;)
      back.insert(back.begin(), pos = PreviousStart(c.text, pos));
    EXPECT_EQ(back, starts) << c.text;
  }
}

TEST(Utf8, EncodesEachLengthAndReadsLatin1AsItsCharacters) {
  // Each length's edges, and every one walks back to the code point.
  for (std::uint32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0x436u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string out;
    Append(out, cp);
    EXPECT_EQ(SequenceLength(out, 0), out.size()) << cp;
    EXPECT_EQ(Decode(out), cp) << cp;
  }
  EXPECT_EQ(FromLatin1("a\xE9\xFF"), "a\xC3\xA9\xC3\xBF");
  EXPECT_EQ(FromLatin1(std::string_view("\0\x80", 2)), std::string("\0\xC2\x80", 3));
  // And back, while every character is one of Latin-1's; a stray byte is its own.
  EXPECT_EQ(ToLatin1("a\xC3\xA9\xC3\xBF"), "a\xE9\xFF");
  EXPECT_EQ(ToLatin1("Brimquell"), "Brimquell");
  EXPECT_EQ(ToLatin1("x\xE9y"), "x\xE9y");
  EXPECT_EQ(ToLatin1("\xC4\x80"), std::nullopt);  // U+0100
  EXPECT_EQ(ToLatin1("\xD0\x91rim"), std::nullopt);  // Cyrillic
  EXPECT_EQ(ToLatin1(""), "");
}

}  // namespace
}  // namespace bq::utf8
