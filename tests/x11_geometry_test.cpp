// The Linux program's arithmetic on what other X clients write (frame
// extents, work areas) and the cut of a caption too wide for 16-bit X
// coordinates. Run under UBSan too, where an overflow is a failure.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "backends/x11/caption_fit.h"
#include "backends/x11/x11_geometry.h"

namespace bq::x11 {
namespace {

TEST(OuterRect, SaneExtentsWidenTheClientAndAbsurdOnesCountAsNone) {
  // A client that is a child of the root (no manager reparented it), border 1.
  const WindowBox client{101, 201, 400, 300, 1};
  const TRect own{100, 200, 100 + 400 + 2, 200 + 300 + 2};
  struct Case {
    long extents[4];
    TRect outer;
  } cases[] = {
      {{4, 4, 22, 4}, {96, 178, 506, 506}},
      {{0, 0, 0, 0}, own},
      {{LONG_MIN, 0, 0, 0}, own},
      {{-2147483648L, -2147483648L, -2147483648L, -2147483648L}, own},
      {{2147483647L, 0, 0, 0}, own},
      {{4294967295L, 0, 0, 0}, own},  // the same bits, read unsigned
      {{-1, 4, 22, 4}, own},
      {{0, 0, 1025, 0}, own},  // taller than the screen
      {{1280, 1280, 1024, 1024}, {-1180, -824, 1782, 1526}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OuterRectFrom(client, c.extents, client, 1280, 1024), c.outer)
        << c.extents[0] << " " << c.extents[1] << " " << c.extents[2] << " " << c.extents[3];
  }
  EXPECT_EQ(OuterRectFrom(client, nullptr, client, 1280, 1024), own);
}

TEST(OuterRect, WithoutExtentsAReparentedClientsOuterRectIsItsFrames) {
  // A client at an offset inside a manager's frame (i3 sets no extents: a
  // tiled client at (2, 18) in its frame at (0, 0); a floating one at
  // (502, 320) in its frame at (500, 300)). With extents the client widened
  // by them; without, the frame, never the client moved by its offset.
  struct Case {
    const char* what;
    WindowBox client, frame;
    const long* extents;
    TRect outer;
  };
  const long i3_like[4] = {2, 2, 18, 2};
  const long hostile[4] = {-1, 0, 0, 0};
  const Case cases[] = {
      {"tiled", {2, 18, 1276, 1004, 0}, {0, 0, 1280, 1024, 0}, nullptr, {0, 0, 1280, 1024}},
      {"floating", {502, 320, 400, 300, 0}, {500, 300, 404, 322, 0}, nullptr, {500, 300, 904, 622}},
      {"floating with extents",
       {502, 320, 400, 300, 0},
       {500, 300, 404, 322, 0},
       i3_like,
       {500, 302, 904, 622}},
      {"absurd extents",
       {502, 320, 400, 300, 0},
       {500, 300, 404, 322, 0},
       hostile,
       {500, 300, 904, 622}},
      {"frame with a border", {12, 30, 100, 50, 0}, {10, 10, 104, 72, 3}, nullptr, {7, 7, 117, 85}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OuterRectFrom(c.client, c.extents, c.frame, 1280, 1024), c.outer) << c.what;
  }
}

TEST(OuterRect, ExtremeCoordinatesStayFarFromOverflow) {
  const long none[4] = {0, 0, 0, 0};
  const WindowBox far{LLONG_MAX / 4, LLONG_MIN / 4, INT_MAX, INT_MAX, INT_MAX};
  for (const long* extents : {none, static_cast<const long*>(nullptr)}) {
    const TRect r = OuterRectFrom(far, extents, far, 1280, 1024);
    EXPECT_EQ(r.Left, kCoordinateLimit);
    EXPECT_EQ(r.Top, -kCoordinateLimit);
    // What the placement then adds cannot overflow.
    EXPECT_LT(r.Left + 80, INT_MAX);
  }
}

TEST(WorkArea, IsThePartOfTheScreenInsideItOrTheScreen) {
  const TRect screen{0, 0, 1280, 1024};
  EXPECT_EQ(WorkAreaWithin(screen, 0, 30, 1280, 994), (TRect{0, 30, 1280, 1024}));
  EXPECT_EQ(WorkAreaWithin(screen, -100, -100, 5000, 5000), screen);
  EXPECT_EQ(WorkAreaWithin(screen, 2000, 0, 800, 600), screen);  // another monitor
  EXPECT_EQ(WorkAreaWithin(screen, LONG_MAX, LONG_MAX, LONG_MAX, LONG_MAX), screen);
  EXPECT_EQ(WorkAreaWithin(screen, 10, 10, -2147483648L, 100), screen);
  EXPECT_EQ(WorkAreaWithin(screen, -2147483648L, 0, 2147483647L, 1024), screen);
}

// Every character 7 pixels wide, two-byte ones (Cyrillic) 9.
double FixedWidth(std::string_view c) { return c.size() == 1 ? 7 : 9; }

TEST(CaptionFit, AShortCaptionIsCentredWhole) {
  const CaptionCut cut = FitCentred("abc", 280, FixedWidth);
  EXPECT_EQ(cut.begin, 0u);
  EXPECT_EQ(cut.end, 3u);
  EXPECT_EQ(cut.x, (280 - 21) / 2);
}

TEST(CaptionFit, AVeryLongCaptionShowsItsMiddlePartWhereTheWholeLineWouldHaveIt) {
  for (std::size_t n : {41u, 42u, 20000u, 65535u, 1000001u}) {
    const std::string text(n, 'a');
    const CaptionCut cut = FitCentred(text, 280, FixedWidth);
    const long long whole_left = static_cast<long long>((280 - 7.0 * n) / 2);
    // The cut's first character is at its place in the whole line...
    EXPECT_EQ(cut.x, whole_left + 7 * static_cast<long long>(cut.begin)) << n;
    // ...reaches into the box, and the one before it would not have.
    EXPECT_GT(cut.x + 7, 0) << n;
    EXPECT_LE(cut.x, 0) << n;
    // Enough characters to cover the box and no more than one beyond.
    const long long right = cut.x + 7 * static_cast<long long>(cut.end - cut.begin);
    EXPECT_GE(right, 280) << n;
    EXPECT_LT(right - 7, 280) << n;
    EXPECT_LE(cut.end, n);
  }
}

TEST(CaptionFit, ACutNeverSplitsAMultiByteCharacter) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "Ж";
  const CaptionCut cut = FitCentred(text, 280, FixedWidth);
  EXPECT_EQ(cut.begin % 2, 0u);
  EXPECT_EQ(cut.end % 2, 0u);
  EXPECT_GE((cut.end - cut.begin) / 2, 280u / 9);
}

}  // namespace
}  // namespace bq::x11
