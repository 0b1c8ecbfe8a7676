// The self-pipe: both ends non-blocking and not inherited; the handler keeps
// errno as it found it, since it may interrupt any call.
#include "backends/posix/close_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace bq::posix {

namespace {

int g_pipe[2] = {-1, -1};
int g_watch[2] = {-1, -1};

void OnCloseSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already asks.
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  if (g_watch[1] >= 0) n = ::write(g_watch[1], &byte, 1);
  errno = saved;
}

}  // namespace

int InstallCloseSignals() {
  if (g_pipe[0] >= 0) return g_pipe[0];
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return -1;
  }
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls (a write, the loop's select) resume.
  action.sa_flags = SA_RESTART;
  // One at a time: a second one waits while the first writes its byte.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
  return g_pipe[0];
}

bool TakeCloseRequest() {
  bool asked = false;
  char buf[64];
  while (g_pipe[0] >= 0 && ::read(g_pipe[0], buf, sizeof buf) > 0) asked = true;
  return asked;
}

int WatchCloseSignals() {
  if (g_watch[0] >= 0) return g_watch[0];
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_watch[0] = ends[0];
  g_watch[1] = ends[1];  // from here on the handler writes to it too
  return g_watch[0];
}

}  // namespace bq::posix
