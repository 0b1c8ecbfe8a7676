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
  // 0 the clock stands still at `now`.
  explicit ScopedClock(std::uint32_t now = 0, std::uint32_t step = 0)
      : now_(now), step_(step), outer_(active_) {
    active_ = this;
    rng::SetClock(Read);
  }
  ~ScopedClock() {
    active_ = outer_;
    rng::SetClock(outer_ ? Read : nullptr);
  }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

  void Set(std::uint32_t now) { now_ = now; }
  void SetStep(std::uint32_t step) { step_ = step; }
  // The last reading (or where the clock was set).
  std::uint32_t Now() const { return now_; }

 private:
  static std::uint32_t Read() { return active_->now_ += active_->step_; }

  std::uint32_t now_;
  std::uint32_t step_;
  ScopedClock* outer_;  // a clock this one covers for its scope
  static inline ScopedClock* active_ = nullptr;
};

}  // namespace bq::test
