// The system's own configuration is loaded, as on any first use (FcInit):
// the user's settings and aliases still choose every face. Two threads must
// never load it at once (each would parse it all, and one copy is thrown
// away), so every use waits for the thread first.
//
// The wait can end three ways besides the set-up finishing: a close signal
// (SIGTERM must end the program even when fontconfig never returns: a FIFO
// among the font files blocks its read for good), a time limit, and the
// thread failing to start. The thread is detached, never joined: one that is
// stuck must not hold up the end of the program.
#include "backends/x11/fonts_start.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "backends/posix/close_signals.h"
#include "backends/posix/posix_system.h"
#include "canvas/glyph_cache.h"
#include "forms/types.h"

namespace bq::x11 {

namespace {

// The thread's stack: fontconfig's parse needs a few tens of KB, and the
// default (8 MB of address space) alone takes most of a `ulimit -v` budget
// of tens of MB, where the process then dies in fontconfig.
constexpr std::size_t kStackBytes = 256 * 1024;
// A set-up takes 5 to 10 ms here, a first one without caches for a few
// thousand faces a second or two.
constexpr int kLimitMs = 5000;
// The address space that fontconfig's set-up, Xft and the drawing take
// beyond what the program holds when the thread begins (about 27 MB here:
// the configuration, the font caches mapped, the faces, the images). Under a
// `ulimit -v` that leaves less, fontconfig runs out part-way and crashes in
// its own clean-up; then there are no fonts to draw with at all.
constexpr std::size_t kFontsNeedBytes = 28u << 20;

// Whether kFontsNeedBytes of address space can still be had.
bool RoomForFonts() {
  void* room = ::mmap(nullptr, kFontsNeedBytes, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, kFontsNeedBytes);
  return true;
}

enum Result : int { kRunning, kDone, kFailed, kUnreadable };

std::atomic<int> g_result{kRunning};
int g_done[2] = {-1, -1};  // the thread writes a byte when it is over
bool g_started = false;
FontsOutcome g_outcome;
bool g_answered = false;

void* SetUp(void*) {
  int result = kFailed;
  if (FcInit()) {
    // The faces the program's text is drawn with, by the canvas and by Xft
    // (the captions, the field, the boxes), which falls back on "sans".
    result = canvas::DropUnreadableFaces({TFont().Name, "sans"}) ? kDone : kUnreadable;
  }
  g_result.store(result, std::memory_order_release);
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_done[1], &byte, 1);
  return nullptr;
}

FontsOutcome None(const char* why) { return {FontsOutcome::kNone, why}; }

FontsOutcome Wait() {
  if (g_done[0] < 0) return None("not enough memory for fontconfig's set-up");
  const int close_signals = posix::InstallCloseSignals();
  const long until = posix::MonotonicMs() + kLimitMs;
  for (;;) {
    const int result = g_result.load(std::memory_order_acquire);
    if (result == kDone) return {};
    if (result == kFailed) return None("fontconfig could not load its configuration");
    if (result == kUnreadable) return None("fontconfig lists no font that can be read");
    pollfd fds[2] = {{g_done[0], POLLIN, 0}, {close_signals, POLLIN, 0}};
    const long left = until - posix::MonotonicMs();
    if (left <= 0) return None("fontconfig did not finish its set-up (a font file that blocks?)");
    const int n = ::poll(fds, close_signals >= 0 ? 2 : 1, static_cast<int>(left));
    if (n < 0 && errno != EINTR) return None("cannot wait for fontconfig");
    // The byte stays in the pipe for the message loop's own close.
    if (n > 0 && (fds[1].revents & POLLIN)) return {FontsOutcome::kClosed, {}};
  }
}

}  // namespace

void StartFontconfig() {
  if (g_started) return;
  g_started = true;
  if (!RoomForFonts() || ::pipe2(g_done, O_CLOEXEC) != 0) {
    g_done[0] = g_done[1] = -1;
    return;
  }
  pthread_attr_t attr;
  bool started = false;
  // The thread is begun with the close signals blocked, and keeps them so:
  // they are the main thread's, whose loop reads their pipe.
  sigset_t close_signals, before;
  sigemptyset(&close_signals);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&close_signals, sig);
  pthread_sigmask(SIG_BLOCK, &close_signals, &before);
  if (pthread_attr_init(&attr) == 0) {
    pthread_t thread;
    started = pthread_attr_setstacksize(&attr, kStackBytes) == 0 &&
              pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
              pthread_create(&thread, &attr, SetUp, nullptr) == 0;
    pthread_attr_destroy(&attr);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started) {
    ::close(g_done[0]);
    ::close(g_done[1]);
    g_done[0] = g_done[1] = -1;
  }
}

const FontsOutcome& AwaitFontconfig() {
  if (!g_answered) {
    // Never started (no display, or called first): nothing to wait for, and
    // nothing was loaded in another thread's place.
    if (!g_started) StartFontconfig();
    g_outcome = Wait();
    g_answered = true;
  }
  return g_outcome;
}

}  // namespace bq::x11
