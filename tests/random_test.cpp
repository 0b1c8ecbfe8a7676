// The generator: its recurrence, its range and the reseed from the clock.
#include <gtest/gtest.h>

#include <set>

#include "challenge/random.h"

namespace bq::rng {
namespace {

std::uint32_t FixedClock() { return 0xDEADBEEF; }

TEST(Random, IsTheLinearCongruentialRecurrence) {
  RandSeed = 0;
  EXPECT_EQ(Random(0x10000u), 0u);  // state 1: high bits of 1 * 65536 are 0
  EXPECT_EQ(RandSeed, 1u);
  EXPECT_EQ(Random(1000), static_cast<std::uint32_t>((134775814ull * 1000) >> 32));
  EXPECT_EQ(RandSeed, 134775814u);
  RandSeed = 0xFFFFFFFFu;  // wraps modulo 2^32
  Random(10);
  EXPECT_EQ(RandSeed, static_cast<std::uint32_t>(0xFFFFFFFFull * 134775813ull + 1));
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
  SetClock(FixedClock);
  Randomize();
  EXPECT_EQ(RandSeed, 0xDEADBEEFu);
  const std::uint32_t a = Random(45000), b = Random(3);
  Random(1000);
  Randomize();
  EXPECT_EQ(Random(45000), a);
  EXPECT_EQ(Random(3), b);
  SetClock(nullptr);
}

}  // namespace
}  // namespace bq::rng
