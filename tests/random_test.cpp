// The generator: known answers for its draws, its range and the reseed from
// the clock.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <set>

#include "challenge/random.h"
#include "tests/support/scoped_clock.h"

namespace bq::rng {
namespace {

TEST(Random, GivesTheKnownDrawsFromAZeroState) {
  // Worked out once outside this code, with arbitrary-precision integers:
  // state' = state * 134775813 + 1 (mod 2^32), draw = (state' * n) >> 32.
  const struct {
    std::uint32_t n, draw, state;
  } draws[] = {
      {0x10000u, 0u, 1u},             // 0x00000001: the high bits of 1 * 65536 are 0
      {1000u, 31u, 134775814u},       // 0x08088406
      {45000u, 38747u, 3698175007u},  // 0xDC6DAC1F
      {3u, 0u, 870078620u},           // 0x33DC589C
      {255u, 69u, 1172187917u},       // 0x45DE2B0D
      {17u, 11u, 2884733762u},        // 0xABF18B42
      {10u, 3u, 1368768587u},         // 0x5195C04B
      {1u, 0u, 694906232u},           // 0x296B6D78
  };
  RandSeed = 0;
  for (const auto& d : draws) {
    EXPECT_EQ(Random(d.n), d.draw) << "n = " << d.n;
    EXPECT_EQ(RandSeed, d.state) << "n = " << d.n;
  }
  RandSeed = 0xFFFFFFFFu;  // wraps modulo 2^32
  EXPECT_EQ(Random(10), 9u);
  EXPECT_EQ(RandSeed, 4160191484u);
}

TEST(Random, StaysInRangeAndCoversIt) {
  RandSeed = 42;
  for (std::uint32_t n : {1u, 3u, 10u, 17u, 255u, 1000u, 45000u}) {
    std::set<std::uint32_t> seen;
    for (std::uint32_t i = 0; i < 40 * n; ++i) {
      const std::uint32_t v = Random(n);
      ASSERT_LT(v, n);
      seen.insert(v);
    }
    EXPECT_EQ(seen.size(), n) << "n = " << n;
  }
}

TEST(Random, ReseedFromTheSameClockRepeatsTheDraws) {
  test::ScopedClock clock(0xDEADBEEF);
  Randomize();
  EXPECT_EQ(RandSeed, 0xDEADBEEFu);
  const std::uint32_t a = Random(45000), b = Random(3);
  EXPECT_EQ(a, 16754u);
  EXPECT_EQ(b, 0u);
  Random(1000);
  Randomize();
  EXPECT_EQ(Random(45000), a);
  EXPECT_EQ(Random(3), b);
}

// A test that stops at a fatal assertion with a test clock in force.
void FailWithAFixedClock() {
  test::ScopedClock clock(0xDEADBEEF);
  ASSERT_TRUE(false) << "stops here";
}

TEST(ScopedClock, PutsTheSteadyClockBackWhenAnAssertionEndsTheTest) {
  EXPECT_FATAL_FAILURE(FailWithAFixedClock(), "stops here");
  // Two steady readings a moment apart are not both the fixed value.
  Randomize();
  const std::uint32_t first = RandSeed;
  Randomize();
  EXPECT_FALSE(first == 0xDEADBEEFu && RandSeed == 0xDEADBEEFu);
}

}  // namespace
}  // namespace bq::rng
