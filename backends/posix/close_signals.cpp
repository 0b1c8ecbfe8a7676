// The self-pipe: both ends non-blocking and not inherited; the handler keeps
// errno as it found it, since it may interrupt any call. The signals are held
// back from the program's first instructions until the handlers are in place.
#include "backends/posix/close_signals.h"

#include <atomic>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace bq::posix {

namespace {

int g_pipe[2] = {-1, -1};
// The end the handler writes to, as the handler sees it: set once, before
// the handlers are installed, and read in the handler on whatever thread the
// signal interrupts.
std::atomic<int> g_handler_end{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free read");
std::atomic<bool> g_end_at_once{true};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs a lock-free read");
// Those HoldCloseSignals blocked: not any the program was started with
// blocked, which its starter meant to stay so.
sigset_t g_held;
bool g_holding = false;

constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

void LetHeldSignalsThrough() {
  if (!g_holding) return;
  g_holding = false;
  // A held one that came meanwhile is delivered here, to the handler.
  ::pthread_sigmask(SIG_UNBLOCK, &g_held, nullptr);
}

void OnCloseSignal(int) {
  if (g_end_at_once.load(std::memory_order_acquire)) ::_exit(0);
  const int saved = errno;
  const char byte = 1;
  // A full pipe already asks.
  [[maybe_unused]] ssize_t n = ::write(g_handler_end.load(std::memory_order_relaxed), &byte, 1);
  errno = saved;
}

}  // namespace

void HoldCloseSignals() {
  sigset_t close_signals;
  sigset_t before;
  sigemptyset(&close_signals);
  for (int sig : kCloseSignals) sigaddset(&close_signals, sig);
  if (::pthread_sigmask(SIG_BLOCK, &close_signals, &before) != 0) return;
  sigemptyset(&g_held);
  for (int sig : kCloseSignals) {
    if (!sigismember(&before, sig)) sigaddset(&g_held, sig);
  }
  g_holding = true;
}

int InstallCloseSignals() {
  if (g_pipe[0] >= 0) return g_pipe[0];
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    // With no pipe to take them, the held ones end the program as before.
    LetHeldSignalsThrough();
    return -1;
  }
  g_handler_end.store(g_pipe[1], std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls (a write, the loop's select) resume.
  action.sa_flags = SA_RESTART;
  // One at a time: a second one waits while the first writes its byte.
  for (int sig : kCloseSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kCloseSignals) ::sigaction(sig, &action, nullptr);
  LetHeldSignalsThrough();
  return g_pipe[0];
}

void TakeCloseSignalsAsRequests() { g_end_at_once.store(false, std::memory_order_release); }

bool TakeCloseRequest() {
  bool asked = false;
  char buf[64];
  while (g_pipe[0] >= 0 && ::read(g_pipe[0], buf, sizeof buf) > 0) asked = true;
  return asked;
}

}  // namespace bq::posix
