// Generator state and the reseed clock.
#include "challenge/random.h"

#include <chrono>
#include <utility>

namespace bq::rng {

std::uint32_t RandSeed = 0;

namespace {

std::uint32_t SteadyClock() {
  return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

ClockFunction g_clock;  // empty: the steady clock

}  // namespace

void SetClock(ClockFunction clock) { g_clock = std::move(clock); }

void Randomize() { RandSeed = g_clock ? g_clock() : SteadyClock(); }

}  // namespace bq::rng
