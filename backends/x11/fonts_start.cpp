// The system's own configuration is loaded, as on any first use (FcInit):
// the user's settings and aliases still choose every face. Two threads must
// never load it at once (each would parse it all, and one copy is thrown
// away), so every use waits for the thread first. The thread first reads
// the answers an earlier start kept: when they still hold, nothing is loaded
// at all, and the thread runs again (the same way, with the same limits)
// only if a face not kept is asked for.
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
#include <cstdio>

#include "backends/posix/close_signals.h"
#include "backends/posix/posix_system.h"
#include "canvas/face_answers.h"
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

// kAnswered: the kept answers hold, fontconfig itself is not set up.
enum Result : int { kRunning, kAnswered, kDone, kFailed, kUnreadable };

std::atomic<int> g_result{kRunning};
int g_done[2] = {-1, -1};  // the thread writes a byte when it is over
bool g_started = false;
std::string g_store;  // the kept answers' file; empty: none
FontsOutcome g_outcome;
bool g_answered = false;
// fontconfig set up after the kept answers served (once asked for)
FontsOutcome g_set_up_outcome;
bool g_set_up_answered = false;

// With `answers_first`, the kept answers, if they hold; else (or then not)
// fontconfig's set-up.
void* SetUp(void* answers_first) {
  int result = kFailed;
  if (answers_first && canvas::FaceAnswers::Shared().Load(g_store)) {
    result = kAnswered;
  } else if (FcInit()) {
    // The faces the program's text is drawn with, by the canvas and by Xft
    // (the captions, the field, the boxes), which falls back on "sans".
    result = canvas::DropUnreadableFaces({TFont().Name, "sans"}) ? kDone : kUnreadable;
    // What every answer from now on is chosen from, as it is now, not as it
    // is when they are written at the end.
    canvas::FaceAnswers::Shared().StampConfiguration();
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
    if (result == kDone || result == kAnswered) return {};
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

// Runs SetUp on a thread of its own; false when none could be started.
bool Launch(void* answers_first) {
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
              pthread_create(&thread, &attr, SetUp, answers_first) == 0;
    pthread_attr_destroy(&attr);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

// The gate the canvas and the faces pass before asking fontconfig anything
// the kept answers do not hold: its set-up, once, if the answers spared it.
bool SetUpFontconfig() {
  if (AwaitFontconfig().state != FontsOutcome::kReady) return false;
  if (g_result.load(std::memory_order_acquire) == kDone) return true;
  if (!g_set_up_answered) {
    g_set_up_answered = true;
    // The last run's byte out of the pipe, then the same run without the answers.
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(g_done[0], &byte, 1);
    g_result.store(kRunning, std::memory_order_release);
    g_set_up_outcome = Launch(nullptr) ? Wait() : None("cannot start fontconfig's set-up");
    if (g_set_up_outcome.state == FontsOutcome::kNone) {
      std::fprintf(stderr, "Brimquell: %s\n", g_set_up_outcome.why.c_str());
    }
  }
  return g_set_up_outcome.state == FontsOutcome::kReady &&
         g_result.load(std::memory_order_acquire) == kDone;
}

}  // namespace

void StartFontconfig(std::string answers) {
  if (g_started) return;
  g_started = true;
  g_store = std::move(answers);
  canvas::SetFontconfigGate(SetUpFontconfig);
  if (!RoomForFonts() || ::pipe2(g_done, O_CLOEXEC) != 0) {
    g_done[0] = g_done[1] = -1;
    return;
  }
  if (!Launch(&g_store)) {
    ::close(g_done[0]);
    ::close(g_done[1]);
    g_done[0] = g_done[1] = -1;
  }
}

const FontsOutcome& AwaitFontconfig() {
  if (!g_answered) {
    // Never started (no display, or called first): nothing to wait for, and
    // nothing was loaded in another thread's place.
    if (!g_started) StartFontconfig({});
    g_outcome = Wait();
    g_answered = true;
  }
  return g_outcome;
}

void SaveFaceAnswers() {
  // Only a set-up that finished can stamp them; with none, nothing new was found.
  if (g_answered && g_result.load(std::memory_order_acquire) == kDone) {
    canvas::FaceAnswers::Shared().Save(g_store);
  }
}

}  // namespace bq::x11
