// Generator state and the reseed clock.
#include "challenge/random.h"

#include <chrono>

namespace bq::rng {

std::uint32_t RandSeed = 0;

namespace {

std::uint32_t SteadyClock() {
  return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

ClockFunction g_clock = SteadyClock;

}  // namespace

void SetClock(ClockFunction clock) { g_clock = clock ? clock : SteadyClock; }

void Randomize() { RandSeed = g_clock(); }

}  // namespace bq::rng
