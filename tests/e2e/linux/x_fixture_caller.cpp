// The X fixture's caller: an active window that launches the program, reports
// its own outer rectangle, can watch the challenge window's first paint and
// image, can vanish on a signal, and says at the end who is active.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "x_fixture.h"

// Launches a program from an active X window and prints what happens as lines on stdout. Caller
// parses its options, makes the window active and measures it before starting the child, so the
// printed rectangle describes the state the child finds. With --watch, a Sampler then polls screen
// pixels at a fixed offset from that rectangle. A last loop waits for the child and acts on the
// flag set by the SIGUSR1 handler.
extern char** environ;

namespace bq_x_fixture {

namespace {

// The handler only sets this flag, since Xlib calls are not safe inside a signal handler; the wait
// loop in Caller does the destroying.
volatile sig_atomic_t g_vanish = 0;

// What the challenge window's image area shows, sampled from the root.
struct Sampler {
  int x, y;  // the challenge window's top-left
  static constexpr unsigned long kPanel = 0x5B7BB2;

  // Tests one pixel near the top and one in the last grabbed row, 27, so a header painted only
  // part of the way down does not count.
  bool HeaderPainted() {
    XImage* img = XGetImage(dpy, Root(), x, y, 4, 28, AllPlanes, ZPixmap);
    if (!img) return false;
    const bool ok =
        (XGetPixel(img, 2, 2) & 0xFFFFFF) == kPanel && (XGetPixel(img, 1, 27) & 0xFFFFFF) == kPanel;
    XDestroyImage(img);
    return ok;
  }
  std::string ImageState() {
    XImage* img = XGetImage(dpy, Root(), x + 3, y + 25, 280, 104, AllPlanes, ZPixmap);
    if (!img) return "none";
    const unsigned long first = XGetPixel(img, 0, 0) & 0xFFFFFF;
    bool uniform = true;
    int white = 0;
    for (int py = 0; py < 104; ++py) {
      for (int px = 0; px < 280; ++px) {
        const unsigned long p = XGetPixel(img, px, py) & 0xFFFFFF;
        if (p != first) uniform = false;
        if (p == 0xFFFFFF) ++white;
      }
    }
    XDestroyImage(img);
    char buf[32];
    // Tested before the white count, so an all-white area reads "uniform:ffffff" and not
    // "challenge".
    if (uniform) {
      std::snprintf(buf, sizeof buf, "uniform:%06lx", first);
      return buf;
    }
    // More than half must be white: of 29120 pixels, at least 14561.
    return white * 2 > 280 * 104 ? "challenge" : "other";
  }
};

void OnUsr1(int) { g_vanish = 1; }

}  // namespace

int Caller(int argc, char** argv) {
  Rect g{200, 150, 400, 300};
  bool watch = false, vanish = false;
  const char* extents = nullptr;
  int i = 0;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--geometry" && i + 1 < argc) {
      g = ParseGeometry(argv[++i]);
    } else if (a == "--watch") {
      watch = true;
    } else if (a == "--vanish-on-usr1") {
      vanish = true;
    } else if (a == "--frame-extents" && i + 1 < argc) {
      extents = argv[++i];
    } else if (a == "--") {
      ++i;
      break;
    } else {
      Die("unknown option " + a);
    }
  }
  if (i >= argc) Die("no program to launch");
  if (vanish) signal(SIGUSR1, OnUsr1);

  Window w = MakeActiveWindow(g, "bq-caller");
  // Measured before --frame-extents overwrites the property, because OuterRect reads it.
  const Rect outer = OuterRect(w);
  if (extents) {
    // Xlib takes format 32 data as an array of long, even where long has 64 bits.
    long values[4] = {};
    if (std::sscanf(extents, "%ld,%ld,%ld,%ld", &values[0], &values[1], &values[2], &values[3]) !=
        4) {
      Die("--frame-extents takes L,R,T,B");
    }
    XChangeProperty(dpy, w, AtomOf("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), 4);
    // The server must have handled the change before the child starts and can read it.
    XSync(dpy, False);
  }
  char line[128];
  std::snprintf(line, sizeof line, "caller 0x%lx %d %d %d %d", w, outer.x, outer.y, outer.w,
                outer.h);
  Say(line);

  pid_t pid = 0;
  const double start = Now();
  if (posix_spawnp(&pid, argv[i], nullptr, nullptr, argv + i, environ) != 0) Die("cannot launch");
  Say("spawned " + std::to_string(pid));

  int status = 0;
  bool done = false;
  // Once the child is reaped its pid can't be waited for again, so done keeps the answer and
  // status for both loops.
  auto reap = [&] {
    if (!done && waitpid(pid, &status, WNOHANG) == pid) done = true;
    return done;
  };
  if (watch) {
    Sampler s{outer.x + 80, outer.y + 150};
    std::vector<std::string> states;
    bool painted = false;
    const double until = start + 5;
    while (Now() < until && !reap()) {
      if (!painted && s.HeaderPainted()) {
        painted = true;
        Say("paint-ms " + std::to_string(static_cast<int>((Now() - start) * 1000)));
      }
      if (painted) {
        const std::string st = s.ImageState();
        // Records changes only: two equal samples followed by "challenge" give two entries.
        if (states.empty() || states.back() != st) states.push_back(st);
        if (st == "challenge") break;
      }
      Sleep(0.0005);
    }
    std::string joined;
    for (const auto& st : states) joined += (joined.empty() ? "" : ",") + st;
    Say("image-states " + joined);
  }
  while (!reap()) {
    if (g_vanish && w) {
      XDestroyWindow(dpy, w);
      XSync(dpy, False);
      // Zero stops a second destroy and skips the final "active" line.
      w = 0;
      Say("vanished");
    }
    Sleep(0.005);
  }
  Say(WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                        : "signal " + std::to_string(WTERMSIG(status)));
  if (w) {
    // The hand-back is asynchronous under a manager: give it a moment.
    const double until = Now() + 2;
    while (!IsActive(w) && Now() < until) Sleep(0.01);
    Say(IsActive(w) ? "active yes" : "active no");
  }
  // The child's own result is only in the "exit" or "signal" line.
  return 0;
}

}  // namespace bq_x_fixture
