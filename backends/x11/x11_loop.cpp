// The loop's turn. X events are read without blocking (XPending reads what the
// server has sent, XNextEvent then only takes from Xlib's queue); the one
// blocking call is the poll, and it has the next timer's deadline.
#include "backends/x11/x11_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "backends/posix/posix_system.h"
#include "backends/x11/x11_state.h"
#include "backends/x11/x11_widget.h"

namespace bq::x11 {

long NowMs() { return posix::MonotonicMs(); }

Loop::TimerId Loop::After(long ms, Task task) {
  const TimerId id = next_id_++;
  timers_.push_back({id, NowMs() + std::max(ms, 0L), std::move(task)});
  return id;
}

void Loop::Cancel(TimerId id) {
  if (!id) return;
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [id](const Timer& t) { return t.id == id; }),
                timers_.end());
}

void Loop::Watch(int fd, Task task) {
  if (fd >= 0) watched_.push_back({fd, std::move(task)});
}

void Loop::Unwatch(int fd) {
  watched_.erase(std::remove_if(watched_.begin(), watched_.end(),
                                [fd](const Watched& w) { return w.fd == fd; }),
                 watched_.end());
}

bool Loop::RunDueTimers() {
  bool ran = false;
  const long now = NowMs();
  // One at a time, taken out first: a task may add, cancel or run the loop.
  for (;;) {
    auto due = std::min_element(timers_.begin(), timers_.end(),
                                [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (due == timers_.end() || due->due > now) return ran;
    Task task = std::move(due->task);
    timers_.erase(due);
    task();
    ran = true;
  }
}

long Loop::NextDue() const {
  long next = -1;
  for (const Timer& t : timers_) {
    if (next < 0 || t.due < next) next = t.due;
  }
  return next;
}

void Loop::Turn(State& state, long until_ms) {
  Display* display = state.display;
  // Asked again in this turn if it matters: the manager may have gone.
  state.wm_alive.reset();
  const bool ran = RunDueTimers();
  bool handled = false;
  while (display && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    state.Dispatch(event);
    handled = true;
  }
  for (TopLevel* window : std::vector<TopLevel*>(state.windows)) window->PaintPending();
  if (display) XFlush(display);
  if (ran || handled || (display && XQLength(display) > 0)) return;

  long deadline = NextDue();
  if (until_ms >= 0 && (deadline < 0 || until_ms < deadline)) deadline = until_ms;
  int timeout = -1;
  if (deadline >= 0) timeout = static_cast<int>(std::clamp(deadline - NowMs(), 0L, long{INT_MAX}));
  std::vector<pollfd> fds;
  if (display) fds.push_back({ConnectionNumber(display), POLLIN, 0});
  for (const Watched& w : watched_) fds.push_back({w.fd, POLLIN, 0});
  const int n = ::poll(fds.data(), fds.size(), timeout);
  if (n <= 0) return;  // a timer is due, a signal came (EINTR), or the limit passed
  const std::size_t first = display ? 1 : 0;
  // Copied: a task may watch another descriptor.
  const std::vector<Watched> watched = watched_;
  for (std::size_t i = first; i < fds.size(); ++i) {
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) watched[i - first].task();
  }
  // What came on the connection is read by the next turn's XPending.
}

}  // namespace bq::x11
