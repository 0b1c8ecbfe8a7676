// The one event loop: one poll over the X connection, the descriptors it is
// told to watch (the close signals' pipe) and the timers. Every wait ends by
// a deadline or by something arriving; nothing in the program waits anywhere
// else, so a dialog or a menu is only more windows in this same loop.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace bq::x11 {

struct State;

// Milliseconds on the monotonic clock (posix::MonotonicMs).
long NowMs();

class Loop {
 public:
  using Task = std::function<void()>;
  using TimerId = std::uint64_t;

  // Runs `task` once, `ms` from now (0: at the next turn, before waiting).
  TimerId After(long ms, Task task);
  // Does nothing for a timer that has run or was cancelled; 0 is no timer.
  void Cancel(TimerId id);
  // Calls `task` whenever `fd` is readable.
  void Watch(int fd, Task task);
  // No more calls for `fd` (it is about to be closed).
  void Unwatch(int fd);

  // One turn: the timers that are due, every X event that has come, the
  // windows' pending paints sent; then, with nothing left, a wait for the
  // next event or timer, or until `until_ms` (NowMs's clock) when earlier;
  // -1 for no limit of its own.
  void Turn(State& state, long until_ms = -1);

 private:
  struct Timer {
    TimerId id;
    long due;
    Task task;
  };
  struct Watched {
    int fd;
    Task task;
  };
  bool RunDueTimers();
  long NextDue() const;

  std::vector<Timer> timers_;
  std::vector<Watched> watched_;
  TimerId next_id_ = 1;
};

}  // namespace bq::x11
