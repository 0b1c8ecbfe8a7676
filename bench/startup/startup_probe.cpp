// startup-probe: starts a GUI program and times, from just before exec, what
// the user sees, by X events rather than sleeps: the window mapped with its
// content (the first damage that leaves it non-uniform), the challenge image
// on screen (an image region that is no longer one flat colour), the process's
// PSS once the image is up, optionally how long a second copy started then
// takes to end, and a click on a refresh button until the image changes. One
// line of figures per run, after one run that is not counted; the program is
// then closed.
//
//   startup-probe [--runs N] [--image X,Y,W,H] [--second] [--refresh X,Y] [--timeout S]
//                 -- CMD [ARG ...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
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
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct Options {
  int runs = 10;
  bool has_image = false;
  Rect image;
  bool second = false;
  bool has_refresh = false;
  int refresh_x = 0, refresh_y = 0;
  double timeout_ms = 10000;
  std::vector<char*> command;
};

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

long PssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = -1;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 16, '\n');
  }
  return -1;
}

// The pid a window says it belongs to, or 0.
long WindowPid(Display* dpy, Window w) {
  static const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                         &data) == Success &&
      data && n == 1 && format == 32) {
    pid = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return pid;
}

// Distinct colours in a region of a window, counted up to `enough`; -1 if unreadable.
int Colours(Display* dpy, Window w, Rect r, int enough) {
  XWindowAttributes wa;
  if (!XGetWindowAttributes(dpy, w, &wa) || wa.map_state != IsViewable) return -1;
  if (r.w <= 0) r = {0, 0, wa.width, wa.height};
  r.w = std::min(r.w, wa.width - r.x);
  r.h = std::min(r.h, wa.height - r.y);
  if (r.w <= 0 || r.h <= 0) return -1;
  XImage* img = XGetImage(dpy, w, r.x, r.y, r.w, r.h, AllPlanes, ZPixmap);
  if (!img) return -1;
  std::vector<unsigned long> seen;
  for (int y = 0; y < r.h && static_cast<int>(seen.size()) < enough; ++y) {
    for (int x = 0; x < r.w && static_cast<int>(seen.size()) < enough; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
    }
  }
  XDestroyImage(img);
  return static_cast<int>(seen.size());
}

unsigned long RegionHash(Display* dpy, Window w, Rect r) {
  XImage* img = XGetImage(dpy, w, r.x, r.y, r.w, r.h, AllPlanes, ZPixmap);
  if (!img) return 0;
  unsigned long h = 1469598103934665603ul;
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) h = (h ^ XGetPixel(img, x, y)) * 1099511628211ul;
  XDestroyImage(img);
  return h;
}

struct Result {
  double content = -1, image = -1, second = -1, refresh = -1;
  long pss_kb = -1;
};

// Starts the command again and waits for it to end: a second copy must see
// the first one and leave at once. -1 if it could not start or outlived the bound.
double SecondCopyMs(const Options& o) {
  const double t0 = NowMs();
  pid_t pid;
  if (posix_spawnp(&pid, o.command[0], nullptr, nullptr, o.command.data(), environ) != 0) return -1;
  while (NowMs() - t0 < o.timeout_ms) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return NowMs() - t0;
    usleep(50);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

bool RunOnce(Display* dpy, int damage_event, const Options& o, Result* out) {
  const Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, True);  // drop what came before this run

  std::map<Window, Damage> tracked;
  auto track = [&](Window w) {
    if (tracked.count(w)) return;
    XSelectInput(dpy, w, StructureNotifyMask | SubstructureNotifyMask);
    tracked[w] = XDamageCreate(dpy, w, XDamageReportNonEmpty);
  };

  const double t0 = NowMs();
  pid_t pid;
  if (posix_spawnp(&pid, o.command[0], nullptr, nullptr, o.command.data(), environ) != 0) {
    std::perror("startup-probe: spawn");
    return false;
  }
  Window ours = 0;
  unsigned long image_hash = 0;
  double click_at = -1;
  bool ok = false;
  while (NowMs() - t0 < o.timeout_ms) {
    if (!XPending(dpy)) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // it ended before showing anything
      // Woken by the next event, not by a sleep's end, so that no figure
      // carries the probe's own wait; the bound is for noticing an early end.
      pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
      poll(&fd, 1, 1);
      continue;
    }
    XEvent e;
    XNextEvent(dpy, &e);
    const double t = NowMs();
    if (e.type == CreateNotify) {
      track(e.xcreatewindow.window);
    } else if (e.type == MapNotify || e.type == ReparentNotify) {
      track(e.type == MapNotify ? e.xmap.window : e.xreparent.window);
    } else if (e.type == damage_event + XDamageNotify) {
      const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
      XDamageSubtract(dpy, d->damage, None, None);
      Window w = d->drawable;
      if (!ours) {
        const long wpid = WindowPid(dpy, w);
        XWindowAttributes wa;
        if (!XGetWindowAttributes(dpy, w, &wa) || wa.width < 50 || wa.height < 30) continue;
        if (wpid != 0 && wpid != pid) continue;
        if (Colours(dpy, w, {}, 2) < 2) continue;  // mapped but not painted yet
        ours = w;
        out->content = t - t0;
        if (!o.has_image) {
          out->pss_kb = PssKb(pid);
          ok = true;
          break;
        }
      }
      if (w != ours) continue;
      if (out->image < 0) {
        if (Colours(dpy, w, o.image, 3) >= 3) {
          out->image = t - t0;
          out->pss_kb = PssKb(pid);
          if (o.second) out->second = SecondCopyMs(o);
          if (!o.has_refresh) {
            ok = true;
            break;
          }
          image_hash = RegionHash(dpy, w, o.image);
          int rx, ry;
          Window child;
          XTranslateCoordinates(dpy, w, root, o.refresh_x, o.refresh_y, &rx, &ry, &child);
          XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
          XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
          XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
          XFlush(dpy);
          click_at = NowMs();
        }
      } else if (click_at >= 0 && RegionHash(dpy, w, o.image) != image_hash) {
        out->refresh = t - click_at;
        ok = true;
        break;
      }
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  for (auto& [w, d] : tracked) XDamageDestroy(dpy, d);
  XSync(dpy, False);
  return ok;
}

bool ParseRect(const char* s, Rect* r) {
  return std::sscanf(s, "%d,%d,%d,%d", &r->x, &r->y, &r->w, &r->h) == 4 && r->w > 0 && r->h > 0;
}

void Summary(const char* name, std::vector<double> v) {
  v.erase(std::remove(v.begin(), v.end(), -1.0), v.end());
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%-18s median %8.2f   min %8.2f   max %8.2f   (%zu runs)\n", name, v[v.size() / 2],
              v.front(), v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    } else if (a == "--runs" && i + 1 < argc) {
      o.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--image" && i + 1 < argc && ParseRect(argv[i + 1], &o.image)) {
      o.has_image = true;
      ++i;
    } else if (a == "--second") {
      o.second = true;
    } else if (a == "--refresh" && i + 1 < argc &&
               std::sscanf(argv[i + 1], "%d,%d", &o.refresh_x, &o.refresh_y) == 2) {
      o.has_refresh = true;
      ++i;
    } else if (a == "--timeout" && i + 1 < argc) {
      o.timeout_ms = std::atof(argv[++i]) * 1000;
    } else {
      std::fprintf(stderr,
                   "usage: startup-probe [--runs N] [--image X,Y,W,H] [--second] "
                   "[--refresh X,Y] [--timeout S] -- CMD [ARG ...]\n");
      return 2;
    }
  }
  for (; i < argc; ++i) o.command.push_back(argv[i]);
  o.command.push_back(nullptr);
  if (o.command.size() < 2 || ((o.has_refresh || o.second) && !o.has_image)) {
    std::fprintf(stderr,
                 "startup-probe: a command is needed (and --refresh and --second need --image)\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "startup-probe: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreXErrors);
  int damage_event, damage_error;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
    std::fprintf(stderr, "startup-probe: the X server has no DAMAGE extension\n");
    return 1;
  }
  std::vector<double> content, image, second, refresh, pss;
  int failed = 0;
  // One run first that is not counted: the server, the window manager and
  // the page cache then meet each program warm, whichever runs first.
  {
    Result r;
    RunOnce(dpy, damage_event, o, &r);
    usleep(100000);
  }
  for (int run = 0; run < o.runs; ++run) {
    Result r;
    if (!RunOnce(dpy, damage_event, o, &r)) ++failed;
    std::printf(
        "run %2d: content %7.2f ms  image %7.2f ms  second %6.2f ms  refresh %6.2f ms  pss %6.0f "
        "KB\n",
        run, r.content, r.image, r.second, r.refresh, static_cast<double>(r.pss_kb));
    content.push_back(r.content);
    image.push_back(r.image);
    second.push_back(r.second);
    refresh.push_back(r.refresh);
    pss.push_back(static_cast<double>(r.pss_kb));
    usleep(100000);
  }
  Summary("content ms", content);
  Summary("image ms", image);
  Summary("second copy ms", second);
  Summary("refresh ms", refresh);
  Summary("pss KB", pss);
  return failed ? 1 : 0;
}
