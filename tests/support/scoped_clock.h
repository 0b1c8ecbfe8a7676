// A clock for the generator's reseeds that a test controls, in force for one
// scope. The steady clock comes back when the scope ends, also when a fatal
// assertion leaves the test early, so no later test draws from a stale clock.
#pragma once
#include <cstdint>

#include "challenge/random.h"

namespace bq::test {

class ScopedClock {
 public:
  // Each reading adds `step` to the time and returns the sum; with a step of
  // 0 the clock stands still at `now`. One at a time: the end of any scope
  // brings the steady clock back.
  explicit ScopedClock(std::uint32_t now = 0, std::uint32_t step = 0) : now_(now), step_(step) {
    rng::SetClock([this] { return now_ += step_; });
  }
  ~ScopedClock() { rng::SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

  void Set(std::uint32_t now) { now_ = now; }
  void SetStep(std::uint32_t step) { step_ = step; }
  // The last reading (or where the clock was set).
  std::uint32_t Now() const { return now_; }

 private:
  std::uint32_t now_;
  std::uint32_t step_;
};

}  // namespace bq::test
