// The challenge drawing, observed through a canvas that logs every call with
// the canvas state at that moment.
#include <gtest/gtest.h>

#include "challenge/drawing.h"
#include "challenge/random.h"
#include "challenge/text_cells.h"
#include "tests/support/scoped_clock.h"

#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace bq::challenge {
namespace {

struct Op {
  enum Kind { Fill, Pixel, Height, Text, Line };
  explicit Op(Kind k) : kind(k) {}
  Kind kind;
  int x = 0, y = 0, x2 = 0, y2 = 0;
  TColor color = 0;  // fill: brush; pixel: its colour; text: font; line: pen
  int size = 0;
  TFontStyles style = 0;
  TBrushStyle brush = TBrushStyle::bsSolid;
  std::string text;
};

class LogCanvas : public TCanvas {
 public:
  LogCanvas(int w, int h, int cell = 32, int ppi = 96) : w_(w), h_(h), cell_(cell), ppi_(ppi) {}
  TRect ClipRect() const override { return {0, 0, w_, h_}; }
  int PixelsPerInch() const override { return ppi_; }
  void FillRect(const TRect& r) override {
    Op op(Op::Fill);
    op.x = r.Left, op.y = r.Top, op.x2 = r.Right, op.y2 = r.Bottom;
    op.color = Brush.Color;
    op.brush = Brush.Style;
    ops.push_back(op);
  }
  void SetPixel(int x, int y, TColor c) override {
    Op op(Op::Pixel);
    op.x = x, op.y = y, op.color = c;
    ops.push_back(op);
  }
  int TextHeight(std::string_view t) override {
    Op op(Op::Height);
    op.text = std::string(t);
    ops.push_back(op);
    return cell_;
  }
  void TextOut(int x, int y, std::string_view t) override {
    Op op(Op::Text);
    op.x = x, op.y = y, op.color = Font.Color, op.size = Font.Size, op.style = Font.Style;
    op.brush = Brush.Style;
    op.text = std::string(t);
    ops.push_back(op);
  }
  void LineTo(int x, int y) override {
    Op op(Op::Line);
    op.x = PenPos.X, op.y = PenPos.Y, op.x2 = x, op.y2 = y, op.color = Pen.Color;
    ops.push_back(op);
    PenPos = {x, y};
  }
  std::vector<Op> Only(Op::Kind k) const {
    std::vector<Op> out;
    for (const auto& op : ops)
      if (op.kind == k) out.push_back(op);
    return out;
  }
  std::vector<Op> ops;

 private:
  int w_, h_, cell_, ppi_;
};

class Drawing : public ::testing::Test {
 protected:
  // A clock like a running counter: each reading advances it.
  test::ScopedClock clock_{1, 7777};
};

TEST_F(Drawing, LaysTheLayersInOrder) {
  LogCanvas c(280, 104);
  DrawChallengeImage(c, "2+9=", 280, 104, TextEncoding::Ansi);
  ASSERT_FALSE(c.ops.empty());
  // White ground over the whole clip rectangle first, then noise, text, lines.
  EXPECT_EQ(c.ops.front().kind, Op::Fill);
  EXPECT_EQ(c.ops.front().color, clWhite);
  EXPECT_EQ(c.ops.front().brush, TBrushStyle::bsSolid);
  EXPECT_EQ(c.ops.front().x2, 280);
  EXPECT_EQ(c.ops.front().y2, 104);
  int phase = 0;  // 0 fill, 1 pixels, 2 text, 3 lines
  for (const Op& op : c.ops) {
    const int p = op.kind == Op::Fill ? 0 : op.kind == Op::Pixel ? 1 : op.kind == Op::Line ? 3 : 2;
    EXPECT_GE(p, phase) << "a layer came out of order";
    phase = p;
  }
  EXPECT_EQ(c.Only(Op::Fill).size(), 1u);
  EXPECT_EQ(c.Only(Op::Text).size(), 4u);
  EXPECT_EQ(c.Only(Op::Line).size(), 3u);
  // The canvas is left with a clear brush, the last character's font, the lines' pen.
  EXPECT_EQ(c.Brush.Style, TBrushStyle::bsClear);
  EXPECT_EQ(c.Font.Size, c.Only(Op::Text).back().size);
  EXPECT_EQ(c.Pen.Color, c.Only(Op::Line).back().color);
}

TEST_F(Drawing, PlacesCharactersAtFifteenPixelPitchWithTheirOwnDraws) {
  LogCanvas c(280, 104);
  const std::string text(20, 'W');  // past the right edge from the 19th on
  DrawChallengeImage(c, text, 280, 104, TextEncoding::Ansi);
  const auto texts = c.Only(Op::Text);
  ASSERT_EQ(texts.size(), 20u);
  ASSERT_EQ(c.Only(Op::Height).size(), 20u);
  std::set<TColor> colours;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Op& t = texts[i];
    EXPECT_EQ(t.x, 15 * static_cast<int>(i + 1));
    EXPECT_EQ(t.text, "W");
    EXPECT_EQ(t.brush, TBrushStyle::bsClear);
    EXPECT_EQ(GetBValue(t.color), 0u) << "no character has a blue component";
    EXPECT_LT(t.color, 45000u);
    EXPECT_GE(t.size, 20);
    EXPECT_LE(t.size, 29);
    EXPECT_GE(t.y, 0);
    EXPECT_LE(t.y, 104 - 32 - 1);  // R(H - h)
    colours.insert(t.color);
  }
  // Each character reseeds from the advancing clock, so they differ.
  EXPECT_GT(colours.size(), 10u);
  EXPECT_EQ(texts[17].x, 270);
  EXPECT_EQ(texts[18].x, 285);
}

TEST_F(Drawing, ThePitchScalesWithTheDensityAndTheDrawsStayTheSame) {
  // round(15 * i * ppi / 96); the 18th cell starts inside the scaled picture
  // (width 280 * ppi / 96), the 19th past its edge, at every density.
  const struct {
    int ppi, width;
    std::vector<int> x;  // cells 1 to 4, 18 and 19
  } cases[] = {
      {96, 280, {15, 30, 45, 60, 270, 285}},
      {120, 350, {19, 38, 56, 75, 338, 356}},
      {144, 420, {23, 45, 68, 90, 405, 428}},
      {192, 560, {30, 60, 90, 120, 540, 570}},
  };
  LogCanvas at96(280, 104);
  clock_.Set(1);
  DrawChallengeImage(at96, std::string(19, 'W'), 280, 104, TextEncoding::Ansi);
  const std::uint32_t state96 = rng::RandSeed;
  for (const auto& t : cases) {
    // The same picture size and cell height at every density: then only the
    // positions may differ, every draw and its range being the same.
    LogCanvas c(280, 104, 32, t.ppi);
    clock_.Set(1);
    DrawChallengeImage(c, std::string(19, 'W'), 280, 104, TextEncoding::Ansi);
    EXPECT_EQ(rng::RandSeed, state96) << t.ppi << " ppi";
    const auto texts = c.Only(Op::Text);
    ASSERT_EQ(texts.size(), 19u);
    const std::vector<int> x{texts[0].x, texts[1].x,  texts[2].x,
                             texts[3].x, texts[17].x, texts[18].x};
    EXPECT_EQ(x, t.x) << t.ppi << " ppi";
    EXPECT_LT(texts[17].x, t.width);
    EXPECT_GE(texts[18].x, t.width);
    ASSERT_EQ(c.ops.size(), at96.ops.size());
    for (std::size_t n = 0; n < c.ops.size(); ++n) {
      Op a = c.ops[n], b = at96.ops[n];
      if (a.kind == Op::Text) a.x = b.x = 0;
      EXPECT_TRUE(a.kind == b.kind && a.x == b.x && a.y == b.y && a.x2 == b.x2 && a.y2 == b.y2 &&
                  a.color == b.color && a.size == b.size && a.style == b.style &&
                  a.brush == b.brush && a.text == b.text)
          << t.ppi << " ppi, call " << n;
    }
  }
  // A megabyte text at a high density, and one past what an int can hold.
  EXPECT_EQ(CellLeft(1 << 20, 192), 31457280);
  EXPECT_EQ(CellLeft(std::int64_t{1} << 40, 2400), std::numeric_limits<int>::max());
}

TEST_F(Drawing, CharactersPastTheEdgeStillConsumeTheirClockReadings) {
  // The lines reseed after the text; with a counting clock, their colour shows
  // how many readings the characters took, visible or not.
  const std::uint32_t step = 100003;
  clock_.SetStep(step);
  LogCanvas a(280, 104), b(280, 104);
  clock_.Set(1);
  DrawChallengeImage(a, std::string(19, 'x'), 280, 104, TextEncoding::Ansi);
  const std::uint32_t after19 = clock_.Now();
  clock_.Set(1);
  DrawChallengeImage(b, std::string(25, 'x'), 280, 104, TextEncoding::Ansi);
  EXPECT_EQ(clock_.Now() - after19, 6 * step);
  EXPECT_EQ(b.Only(Op::Text).size(), 25u);
}

TEST_F(Drawing, SameClockSameImage) {
  LogCanvas a(280, 104), b(280, 104), other(280, 104);
  clock_.Set(500);
  DrawChallengeImage(a, "2+9=", 280, 104, TextEncoding::Ansi);
  clock_.Set(500);
  DrawChallengeImage(b, "2+9=", 280, 104, TextEncoding::Ansi);
  clock_.Set(501);
  DrawChallengeImage(other, "2+9=", 280, 104, TextEncoding::Ansi);
  ASSERT_EQ(a.ops.size(), b.ops.size());
  for (std::size_t i = 0; i < a.ops.size(); ++i) {
    EXPECT_EQ(a.ops[i].kind, b.ops[i].kind);
    EXPECT_EQ(a.ops[i].x, b.ops[i].x);
    EXPECT_EQ(a.ops[i].y, b.ops[i].y);
    EXPECT_EQ(a.ops[i].color, b.ops[i].color);
  }
  bool differs = a.ops.size() != other.ops.size();
  for (std::size_t i = 0; !differs && i < a.ops.size(); ++i)
    differs = a.ops[i].color != other.ops[i].color || a.ops[i].y != other.ops[i].y;
  EXPECT_TRUE(differs);
}

TEST_F(Drawing, NoiseCoversAboutSixPercentWithChannelsBelow255) {
  long hits = 0, pixels = 0;
  for (std::uint32_t seed : {1u, 99u, 123456u, 0xCAFEBABEu}) {
    clock_.Set(seed);
    LogCanvas c(280, 104);
    DrawChallengeImage(c, "", 280, 104, TextEncoding::Ansi);
    for (const Op& p : c.Only(Op::Pixel)) {
      ASSERT_LT(p.x, 280);
      ASSERT_LT(p.y, 104);
      ASSERT_LE(GetRValue(p.color), 254u);
      ASSERT_LE(GetGValue(p.color), 254u);
      ASSERT_LE(GetBValue(p.color), 254u);
      ++hits;
    }
    pixels += 280 * 104;
  }
  EXPECT_NEAR(static_cast<double>(hits) / pixels, 0.059, 0.004);
}

TEST_F(Drawing, ThreeFullWidthLinesShareOnePenWithoutBlue) {
  for (std::uint32_t seed : {3u, 4u, 5u, 0xFFFFFFF0u}) {
    clock_.Set(seed);
    LogCanvas c(280, 104);
    DrawChallengeImage(c, "ab", 280, 104, TextEncoding::Ansi);
    const auto lines = c.Only(Op::Line);
    ASSERT_EQ(lines.size(), 3u);
    for (const Op& l : lines) {
      EXPECT_EQ(l.x, 0);
      EXPECT_EQ(l.x2, 280);
      EXPECT_LT(l.y, 104);
      EXPECT_LT(l.y2, 104);
      EXPECT_EQ(l.color, lines[0].color);
      EXPECT_EQ(GetBValue(l.color), 0u);
    }
  }
}

// Finds a clock value whose character draws give style roll `k`.
std::uint32_t SeedForStyleRoll(std::uint32_t k) {
  for (std::uint32_t s = 1;; ++s) {
    rng::RandSeed = s;
    rng::Random(45000);
    if (rng::Random(3) == k) return s;
  }
}

TEST_F(Drawing, StyleRollTwoKeepsTheStyleInForceAcrossDrawings) {
  clock_.SetStep(0);  // every reading gives what was set
  LogCanvas c(280, 104);
  // A fresh canvas draws a k = 2 character in the regular style.
  clock_.Set(SeedForStyleRoll(2));
  DrawChallengeImage(c, "a", 280, 104, TextEncoding::Ansi);
  EXPECT_EQ(c.Only(Op::Text).back().style, 0u);
  // k = 0: bold italic; k = 1: bold.
  clock_.Set(SeedForStyleRoll(0));
  DrawChallengeImage(c, "a", 280, 104, TextEncoding::Ansi);
  EXPECT_EQ(c.Only(Op::Text).back().style, fsBold | fsItalic);
  // The next drawing (a refresh) with k = 2 keeps bold italic.
  clock_.Set(SeedForStyleRoll(2));
  DrawChallengeImage(c, "a", 280, 104, TextEncoding::Ansi);
  EXPECT_EQ(c.Only(Op::Text).back().style, fsBold | fsItalic);
  clock_.Set(SeedForStyleRoll(1));
  DrawChallengeImage(c, "a", 280, 104, TextEncoding::Ansi);
  EXPECT_EQ(c.Only(Op::Text).back().style, static_cast<TFontStyles>(fsBold));
  clock_.Set(SeedForStyleRoll(2));
  DrawChallengeImage(c, "a", 280, 104, TextEncoding::Ansi);
  EXPECT_EQ(c.Only(Op::Text).back().style, static_cast<TFontStyles>(fsBold));
}

TEST_F(Drawing, CanvasLowerThanACellPutsCharactersAtTheTop) {
  for (int height : {31, 32, 10, 1, 0}) {
    LogCanvas c(280, height, 32);
    DrawChallengeImage(c, "2+9=", 280, height, TextEncoding::Ansi);
    for (const Op& t : c.Only(Op::Text)) EXPECT_EQ(t.y, 0) << "height " << height;
    for (const Op& l : c.Only(Op::Line)) {
      EXPECT_LE(l.y, std::max(height - 1, 0));
      EXPECT_LE(l.y2, std::max(height - 1, 0));
    }
  }
  // One pixel of room: R(1) is the only choice, 0.
  LogCanvas c(280, 33, 32);
  DrawChallengeImage(c, "2+9=", 280, 33, TextEncoding::Ansi);
  for (const Op& t : c.Only(Op::Text)) EXPECT_EQ(t.y, 0);
}

TEST_F(Drawing, Utf8TextIsDrawnOneCharacterPerCell) {
  LogCanvas c(280, 104);
  // Cyrillic letters, a stray continuation byte, a truncated sequence, ASCII.
  DrawChallengeImage(c, "д\xd0\xb0\x80\xe2\x82z", 280, 104, TextEncoding::Utf8);
  const auto t = c.Only(Op::Text);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].text, "д");
  EXPECT_EQ(t[1].text, "\xd0\xb0");
  EXPECT_EQ(t[2].text, "\x80");
  EXPECT_EQ(t[3].text, "\xe2");
  EXPECT_EQ(t[4].text, "\x82");
  EXPECT_EQ(t[5].text, "z");
  // The same bytes as an 8-bit code page: one cell per byte.
  LogCanvas a(280, 104);
  DrawChallengeImage(a, "д\xd0\xb0\x80\xe2\x82z", 280, 104, TextEncoding::Ansi);
  EXPECT_EQ(a.Only(Op::Text).size(), 8u);
}

// Code page 932's layout: lead bytes 81-9F and E0-FC, trail bytes 40-7E and
// 80-FC (the Windows program reads them from the system).
TextEncoding ShiftJis() {
  TextEncoding e;
  e.kind = TextEncoding::Kind::DoubleByte;
  for (unsigned b = 0; b < 256; ++b) {
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) e.bytes[b] |= TextEncoding::kLead;
    if (b >= 0x40 && b <= 0xFC && b != 0x7F) e.bytes[b] |= TextEncoding::kTrail;
  }
  return e;
}

TEST_F(Drawing, DoubleByteTextIsDrawnOneCharacterPerCellWithOneBytesDraws) {
  // "Ж", "ё", "日", "5", a half-width katakana (one byte), a lead byte before
  // a byte that cannot trail, and a lead byte at the very end.
  const std::string text = "\x84\x47\x84\x76\x93\xfa" "5\xb1\x82\x20\x82";
  LogCanvas c(280, 104);
  DrawChallengeImage(c, text, 280, 104, ShiftJis());
  const auto t = c.Only(Op::Text);
  const std::vector<std::string> cells{"\x84\x47", "\x84\x76", "\x93\xfa", "5", "\xb1",
                                       "\x82",     " ",         "\x82"};
  ASSERT_EQ(t.size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(t[i].text, cells[i]) << i;
  EXPECT_EQ(CountCells(text, ShiftJis()), cells.size());
  // A character of two bytes takes the draws of one byte: with the same clock,
  // eight one-byte cells land where these eight do, in the same fonts.
  test::ScopedClock again{1, 7777};
  LogCanvas a(280, 104);
  DrawChallengeImage(a, std::string(cells.size(), 'x'), 280, 104, TextEncoding::Ansi);
  const auto u = a.Only(Op::Text);
  ASSERT_EQ(u.size(), t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(std::tie(t[i].x, t[i].y, t[i].color, t[i].size, t[i].style),
              std::tie(u[i].x, u[i].y, u[i].color, u[i].size, u[i].style))
        << i;
  }
}

TEST(TextCells, Utf8CellsAreWellFormedSequencesOnly) {
  const struct {
    const char* text;
    std::size_t cells;
  } cases[] = {
      {"", 0},
      {"2+9=", 4},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", 3},  // 2-, 3- and 4-byte sequences
      {"\xc0\xaf", 2},                              // overlong: two stray bytes
      {"\xe0\x80\xaf", 3},                          // overlong three-byte form
      {"\xed\xa0\x80", 3},                          // a surrogate
      {"\xf4\x90\x80\x80", 4},                      // above U+10FFFF
      {"\xff\xfe", 2},
      {"\xf0\x9f\x98", 3},  // cut short at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountCells(c.text, TextEncoding::Utf8), c.cells) << c.text;
    EXPECT_EQ(CountCells(c.text, TextEncoding::Ansi), std::string_view(c.text).size());
  }
}

}  // namespace
}  // namespace bq::challenge
