// bq-x-fixture: the X side of the Linux end-to-end tests, in plain Xlib.
//   caller [--geometry WxH+X+Y] [--watch] [--vanish-on-usr1] [--frame-extents L,R,T,B]
//          -- PROGRAM [ARG ...]
//       maps a window, waits until it is the active one (with --frame-extents
//       it then writes those numbers, any 32-bit values, into its own
//       _NET_FRAME_EXTENTS, as a hostile client could), launches PROGRAM with
//       exactly these arguments, waits for it and reports, one line each:
//       "caller 0xID X Y W H" (its outer rectangle), "spawned PID",
//       with --watch "paint-ms N" and "image-states S1,S2,...", maybe "vanished",
//       "exit CODE" (or "signal N"), "active yes|no".
//   window [--geometry WxH+X+Y] TITLE   a plain window that becomes active and stays.
//   clipboard FILE   owns CLIPBOARD and PRIMARY with the bytes of FILE until killed.
//   wm-ready   says "ready" once the window manager answers requests (its
//       start-up is over: a window mapped before that may never be managed).
//   race N -- PROGRAM [ARG ...]
//       forks N children that wait on one pipe and execs PROGRAM in each once
//       the pipe closes, so they all start together; reports "go" at the
//       release and "exit PID CODE MS" (or "signal PID N MS") as each ends, MS
//       counted from the release; exits with the last one's code.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

Display* dpy = nullptr;
volatile sig_atomic_t g_vanish = 0;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "bq-x-fixture: %s\n", why.c_str());
  std::exit(2);
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void Sleep(double s) {
  timespec ts{static_cast<time_t>(s), static_cast<long>((s - static_cast<time_t>(s)) * 1e9)};
  nanosleep(&ts, nullptr);
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

Window Root() { return DefaultRootWindow(dpy); }
Atom AtomOf(const char* name) { return XInternAtom(dpy, name, False); }

long Cardinal(Window w, const char* prop, Atom type, int index = 0) {
  Atom actual;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  long v = -1;
  if (XGetWindowProperty(dpy, w, AtomOf(prop), 0, 64, False, type, &actual, &format, &n, &after,
                         &data) == Success &&
      data && format == 32 && static_cast<int>(n) > index) {
    v = reinterpret_cast<long*>(data)[index];
  }
  if (data) XFree(data);
  return v;
}

bool HaveWm() { return Cardinal(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) > 0; }
Window ActiveWindow() {
  const long v = Cardinal(Root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return v > 0 ? static_cast<Window>(v) : 0;
}
Window FocusWindow() {
  Window w;
  int revert;
  XGetInputFocus(dpy, &w, &revert);
  return w;
}
bool IsActive(Window w) { return HaveWm() ? ActiveWindow() == w : FocusWindow() == w; }

struct Rect {
  int x, y, w, h;
};

Rect OuterRect(Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, w, &a);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(dpy, w, Root(), 0, 0, &x, &y, &child);
  long l = std::max(0L, Cardinal(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 0));
  long r = std::max(0L, Cardinal(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 1));
  long t = std::max(0L, Cardinal(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 2));
  long b = std::max(0L, Cardinal(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 3));
  return {x - static_cast<int>(l), y - static_cast<int>(t), a.width + static_cast<int>(l + r),
          a.height + static_cast<int>(t + b)};
}

Rect ParseGeometry(const char* s) {
  Rect r{200, 150, 400, 300};
  unsigned w, h;
  int x, y;
  const int mask = XParseGeometry(s, &x, &y, &w, &h);
  if (mask & WidthValue) r.w = static_cast<int>(w);
  if (mask & HeightValue) r.h = static_cast<int>(h);
  if (mask & XValue) r.x = x;
  if (mask & YValue) r.y = y;
  return r;
}

// Maps a window where asked and waits until it is the active one.
Window MakeActiveWindow(const Rect& g, const char* title) {
  Window w = XCreateSimpleWindow(dpy, Root(), g.x, g.y, static_cast<unsigned>(g.w),
                                 static_cast<unsigned>(g.h), 0, 0, 0xE0E0E0);
  XStoreName(dpy, w, title);
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PWinGravity;
  hints.x = g.x;
  hints.y = g.y;
  hints.width = g.w;
  hints.height = g.h;
  hints.win_gravity = NorthWestGravity;
  XSetWMNormalHints(dpy, w, &hints);
  XSelectInput(dpy, w, StructureNotifyMask);
  XMapWindow(dpy, w);
  XFlush(dpy);
  // openbox announces itself a moment before it handles map requests; one
  // that comes in between is lost, so ask again until the window is mapped.
  for (double again = Now() + 0.5;;) {
    XEvent e;
    if (XCheckTypedWindowEvent(dpy, w, MapNotify, &e)) break;
    if (Now() > again) {
      XUnmapWindow(dpy, w);
      XMapWindow(dpy, w);
      XFlush(dpy);
      again = Now() + 0.5;
    }
    Sleep(0.005);
  }
  const double until = Now() + 5;
  while (!IsActive(w) && Now() < until) {
    if (HaveWm()) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = AtomOf("_NET_ACTIVE_WINDOW");
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;
      XSendEvent(dpy, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
      XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    }
    XSync(dpy, False);
    Sleep(0.02);
  }
  if (!IsActive(w)) Die("the window did not become active");
  // Under a manager the frame extents arrive with the reparenting.
  while (HaveWm() && Cardinal(w, "_NET_FRAME_EXTENTS", XA_CARDINAL) < 0 && Now() < until)
    Sleep(0.01);
  return w;
}

// What the challenge window's image area shows, sampled from the root.
struct Sampler {
  int x, y;  // the challenge window's top-left
  static constexpr unsigned long kPanel = 0x5B7BB2;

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
    if (uniform) {
      std::snprintf(buf, sizeof buf, "uniform:%06lx", first);
      return buf;
    }
    return white * 2 > 280 * 104 ? "challenge" : "other";
  }
};

void OnUsr1(int) { g_vanish = 1; }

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
  const Rect outer = OuterRect(w);
  if (extents) {
    long values[4] = {};
    if (std::sscanf(extents, "%ld,%ld,%ld,%ld", &values[0], &values[1], &values[2], &values[3]) !=
        4) {
      Die("--frame-extents takes L,R,T,B");
    }
    XChangeProperty(dpy, w, AtomOf("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), 4);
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
  return 0;
}

int PlainWindow(int argc, char** argv) {
  Rect g{600, 100, 300, 200};
  const char* title = "bq-other";
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--geometry") && i + 1 < argc) {
      g = ParseGeometry(argv[++i]);
    } else {
      title = argv[i];
    }
  }
  Window w = MakeActiveWindow(g, title);
  char line[64];
  std::snprintf(line, sizeof line, "window 0x%lx", w);
  Say(line);
  for (;;) pause();
}

int Clipboard(int argc, char** argv) {
  if (argc < 1) Die("clipboard needs a file");
  std::ifstream in(argv[0], std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Window w = XCreateSimpleWindow(dpy, Root(), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = AtomOf("CLIPBOARD"), targets = AtomOf("TARGETS"),
             utf8 = AtomOf("UTF8_STRING"), text = AtomOf("TEXT");
  XSetSelectionOwner(dpy, clipboard, w, CurrentTime);
  XSetSelectionOwner(dpy, XA_PRIMARY, w, CurrentTime);
  if (XGetSelectionOwner(dpy, clipboard) != w) Die("cannot own the clipboard");
  // One property change must fit one request (BIG-REQUESTS makes that 16 MB).
  const unsigned long limit = std::max(XExtendedMaxRequestSize(dpy), XMaxRequestSize(dpy)) * 4ul;
  if (data.size() + 64 > limit) {
    Die("the clipboard text is too large for one request");
  }
  Say("ready");
  for (XEvent e;;) {
    XNextEvent(dpy, &e);
    if (e.type == SelectionClear) return 0;
    if (e.type != SelectionRequest) continue;
    const XSelectionRequestEvent& rq = e.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = rq.requestor;
    reply.selection = rq.selection;
    reply.target = rq.target;
    reply.time = rq.time;
    reply.property = rq.property ? rq.property : rq.target;
    if (rq.target == targets) {
      const Atom list[] = {targets, utf8, XA_STRING, text};
      XChangeProperty(dpy, rq.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list), 4);
    } else if (rq.target == utf8 || rq.target == XA_STRING || rq.target == text) {
      XChangeProperty(dpy, rq.requestor, reply.property, rq.target == text ? utf8 : rq.target, 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
    } else {
      reply.property = None;
    }
    XSendEvent(dpy, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy);
  }
}

int Race(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--") != 0) Die("race N -- PROGRAM [ARG ...]");
  const int n = std::atoi(argv[0]);
  if (n < 1) Die("race needs at least one launch");
  char** program = argv + 2;
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) Die("no pipe");
  // Children inherit the X connection; none of them touches it before exec.
  for (int i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid < 0) Die("cannot fork");
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      execvp(program[0], program);
      _exit(127);
    }
  }
  close(gate[0]);
  const double start = Now();
  close(gate[1]);  // every child's read returns now
  Say("go");
  int code = 0;
  for (int left = n; left > 0; --left) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) Die("lost a child");
    const int ms = static_cast<int>((Now() - start) * 1000);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    Say((WIFEXITED(status) ? "exit " : "signal ") + std::to_string(pid) + " " +
        std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) + " " +
        std::to_string(ms));
  }
  return code;
}

// A manager announces itself before its start-up is over; it answers a
// _NET_REQUEST_FRAME_EXTENTS for a window it does not manage only from its
// event loop, by setting _NET_FRAME_EXTENTS on it.
int WmReady() {
  const Window probe = XCreateSimpleWindow(dpy, Root(), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, probe, PropertyChangeMask);
  const Atom request = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
  const double until = Now() + 5;
  while (Now() < until) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = probe;
    e.xclient.message_type = request;
    e.xclient.format = 32;
    XSendEvent(dpy, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy);
    const double next = Now() + 0.05;
    while (Now() < next) {
      while (XPending(dpy)) {
        XNextEvent(dpy, &e);
        if (e.type == PropertyNotify && e.xproperty.atom == extents) {
          Say("ready");
          return 0;
        }
      }
      Sleep(0.002);
    }
  }
  Die("the window manager never answered");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Die("usage: bq-x-fixture caller|window|clipboard|race|wm-ready ...");
  dpy = XOpenDisplay(nullptr);
  if (!dpy) Die("no X display");
  XSetErrorHandler(IgnoreErrors);
  const std::string mode = argv[1];
  if (mode == "caller") return Caller(argc - 2, argv + 2);
  if (mode == "window") return PlainWindow(argc - 2, argv + 2);
  if (mode == "clipboard") return Clipboard(argc - 2, argv + 2);
  if (mode == "race") return Race(argc - 2, argv + 2);
  if (mode == "wm-ready") return WmReady();
  Die("unknown mode " + mode);
}
