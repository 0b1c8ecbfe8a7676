// The process-wide pseudo-random generator the challenge drawing uses: a
// 32-bit linear congruential generator reseeded from a clock. The clock is
// injectable so that tests and the render tool get repeatable images.
#pragma once
#include <cstdint>
#include <functional>

namespace bq::rng {

// The generator's whole state.
extern std::uint32_t RandSeed;

// state' = state * kMultiplier + 1 (mod 2^32)
constexpr std::uint32_t kMultiplier = 134775813u;

// Uniform over 0 .. n-1 for n > 0: advances the state, then takes the high 32
// bits of state * n.
inline std::uint32_t Random(std::uint32_t n) {
  RandSeed = RandSeed * kMultiplier + 1u;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(RandSeed) * n) >> 32);
}

using ClockFunction = std::function<std::uint32_t()>;
// Where Randomize reads the time; an empty one (nullptr) restores the default,
// a steady clock.
void SetClock(ClockFunction clock);
// Sets the state from the clock.
void Randomize();

}  // namespace bq::rng
