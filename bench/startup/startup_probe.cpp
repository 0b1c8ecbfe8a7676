// startup-probe: starts GUI programs in turns and times, from just before
// exec, what a person sees in each program's own window: its text painted
// (the moment a region of the client window, read back with XGetImage, holds
// enough colours to be drawn text and not a flat ground), the challenge image
// on screen (an image region that is no longer flat), the process's PSS and
// private memory once it is up, optionally how long a second copy started then takes to end, and
// a click on a refresh button until the image changes. Also when the server
// saw that window made (its CreateNotify) and first mapped.
//
// Only the client's own window counts, told by its _NET_WM_PID: the window
// manager's frame is drawn before the client's first pixel and is not the
// program. It is read on each damage event and at least every millisecond,
// so a paint the damage events do not name (a child window, a server-side
// background) is still seen within a millisecond.
//
// One run of each program first that is not counted, then RUNS turns of one
// run of each, so that a slow moment of the machine falls on all of them
// alike. One line of figures per run, then each program's summary.
//
//   startup-probe [--runs N] [--timeout S] [--dump DIR] PROGRAM ...
//   PROGRAM:  --name NAME [--text X,Y,W,H] [--colours N] [--ink RGB,...]
//             [--image X,Y,W,H] [--memory-at-text] [--second] [--refresh X,Y]
//             -- CMD [ARG ...] ;
//
// --text is the region the program's text is painted in (the whole window
// without it), --colours how many colours it must hold then (2 without it: a
// window with no text, like the raw Xlib one, shows its content by a second
// colour). --ink names colours (hex RRGGBB) the region must also hold: a
// text in a known colour on a known ground, whatever the rendering's edges.
// The memory is read when the image shows, or with --memory-at-text (and
// for a program with no image) when the text does; the private part is also
// given as it was when the text showed. --dump writes what the
// probe saw when it counted the text (and the image) as DIR/NAME-text.ppm
// (-image.ppm), to look at.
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

struct Program {
  std::string name;
  Rect text;  // w == 0: the whole window
  int colours = 2;
  std::vector<unsigned long> inks;  // colours the text region must hold, as 0xRRGGBB
  bool has_image = false;
  bool memory_at_text = false;  // read when the text shows, not when the image does
  Rect image;
  bool second = false;
  bool has_refresh = false;
  int refresh_x = 0, refresh_y = 0;
  std::vector<char*> command;
};

struct Options {
  int runs = 10;
  double timeout_ms = 10000;
  std::string dump;
  std::vector<Program> programs;
};

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The process's memory: PSS (its share of every page it maps) and what it
// alone maps (private pages). PSS moves with what else on the machine maps
// the same libraries; the private part does not.
struct Memory {
  long pss_kb = -1, private_kb = -1;
};

Memory MemoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  Memory m;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:" && in >> value) {
      m.pss_kb = value;
    } else if ((key == "Private_Clean:" || key == "Private_Dirty:") && in >> value) {
      m.private_kb = std::max(0L, m.private_kb) + value;
    }
    in.ignore(1 << 16, '\n');
  }
  return m;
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

// A region of a window as it is now; null when the window is not viewable or
// the region is outside it. The whole window for an empty region.
XImage* Grab(Display* dpy, Window w, Rect r) {
  XWindowAttributes wa;
  if (!XGetWindowAttributes(dpy, w, &wa) || wa.map_state != IsViewable) return nullptr;
  if (r.w <= 0) r = {0, 0, wa.width, wa.height};
  r.w = std::min(r.w, wa.width - r.x);
  r.h = std::min(r.h, wa.height - r.y);
  if (r.w <= 0 || r.h <= 0) return nullptr;
  return XGetImage(dpy, w, r.x, r.y, r.w, r.h, AllPlanes, ZPixmap);
}

// Distinct colours in an image, counted up to `enough`.
int Colours(XImage* img, int enough) {
  std::vector<unsigned long> seen;
  for (int y = 0; y < img->height && static_cast<int>(seen.size()) < enough; ++y) {
    for (int x = 0; x < img->width && static_cast<int>(seen.size()) < enough; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
    }
  }
  return static_cast<int>(seen.size());
}

// Whether an image holds every one of `inks` (0xRRGGBB, as a TrueColor
// visual of 24 bits has its pixels).
bool Holds(XImage* img, const std::vector<unsigned long>& inks) {
  for (unsigned long ink : inks) {
    bool found = false;
    for (int y = 0; y < img->height && !found; ++y) {
      for (int x = 0; x < img->width && !found; ++x) found = (XGetPixel(img, x, y) & 0xFFFFFF) == ink;
    }
    if (!found) return false;
  }
  return true;
}

unsigned long Hash(XImage* img) {
  unsigned long h = 1469598103934665603ul;
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) h = (h ^ XGetPixel(img, x, y)) * 1099511628211ul;
  return h;
}

// The whole window as a PPM file, for a look at what was counted.
void Dump(Display* dpy, Window w, const std::string& path) {
  XImage* img = Grab(dpy, w, {});
  if (!img) return;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
    for (int y = 0; y < img->height; ++y) {
      for (int x = 0; x < img->width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                      static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, f);
      }
    }
    std::fclose(f);
  }
  XDestroyImage(img);
}

struct Result {
  double text = -1, image = -1, second = -1, refresh = -1;
  double window = -1, map = -1;  // the window's creation and its map, as the server saw them
  Memory memory;
  Memory at_text;  // as the text shows, whichever moment `memory` is read at
};

// Starts the command again and waits for it to end: a second copy must see
// the first one and leave at once. -1 if it could not start or outlived the bound.
double SecondCopyMs(const Program& p, double timeout_ms) {
  const double t0 = NowMs();
  pid_t pid;
  if (posix_spawnp(&pid, p.command[0], nullptr, nullptr, p.command.data(), environ) != 0)
    return -1;
  while (NowMs() - t0 < timeout_ms) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return NowMs() - t0;
    usleep(50);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class Run {
 public:
  Run(Display* dpy, int damage_event, const Program& p, const Options& o, bool dump)
      : dpy_(dpy), damage_event_(damage_event), p_(p), o_(o), dump_(dump) {}

  bool Go(Result* out) {
    out_ = out;
    const Window root = DefaultRootWindow(dpy_);
    XSelectInput(dpy_, root, SubstructureNotifyMask);
    XSync(dpy_, True);  // drop what came before this run

    t0_ = NowMs();
    if (posix_spawnp(&pid_, p_.command[0], nullptr, nullptr, p_.command.data(), environ) != 0) {
      std::perror("startup-probe: spawn");
      return false;
    }
    double last_look = t0_;
    while (!done_ && NowMs() - t0_ < o_.timeout_ms) {
      while (!done_ && XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        const double t = NowMs();
        if (e.type == CreateNotify) {
          Track(e.xcreatewindow.window);
          tracked_[e.xcreatewindow.window].created = t;
        } else if (e.type == MapNotify || e.type == ReparentNotify) {
          Track(e.type == MapNotify ? e.xmap.window : e.xreparent.window);
          if (e.type == MapNotify && tracked_[e.xmap.window].mapped < 0) {
            tracked_[e.xmap.window].mapped = t;
          }
        } else if (e.type == damage_event_ + XDamageNotify) {
          const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
          XDamageSubtract(dpy_, d->damage, None, None);
          Look(d->drawable, t);
        }
      }
      if (done_) break;
      const double now = NowMs();
      if (now - last_look >= 1) {
        last_look = now;
        for (auto& [w, tracked] : tracked_) Look(w, now);
        continue;
      }
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {  // it ended before showing anything
        pid_ = 0;
        break;
      }
      // Woken by the next event or by the next look, whichever comes first.
      pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&fd, 1, 1);
    }
    if (pid_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    for (auto& [w, tracked] : tracked_) XDamageDestroy(dpy_, tracked.damage);
    XSync(dpy_, False);
    return done_;
  }

 private:
  struct Tracked {
    Damage damage = 0;
    bool ours = false;  // its _NET_WM_PID is the program's
    double created = -1, mapped = -1;  // when its CreateNotify and first MapNotify came
  };

  void Track(Window w) {
    if (tracked_.count(w)) return;
    XSelectInput(dpy_, w, StructureNotifyMask | SubstructureNotifyMask);
    tracked_[w].damage = XDamageCreate(dpy_, w, XDamageReportNonEmpty);
  }

  // What the program's window shows at `t`, against what is still awaited.
  void Look(Window w, double t) {
    auto it = tracked_.find(w);
    if (it == tracked_.end() || done_) return;
    if (window_ && w != window_) return;
    if (!it->second.ours) {
      if (WindowPid(dpy_, w) != pid_) return;  // a frame, or not named yet
      XWindowAttributes wa;
      if (!XGetWindowAttributes(dpy_, w, &wa) || wa.width < 50 || wa.height < 30) return;
      it->second.ours = true;
    }
    if (out_->text < 0) {
      XImage* img = Grab(dpy_, w, p_.text);
      if (!img) return;
      const bool painted = Colours(img, p_.colours) >= p_.colours && Holds(img, p_.inks);
      XDestroyImage(img);
      if (!painted) return;
      window_ = w;
      out_->text = t - t0_;
      if (it->second.created >= 0) out_->window = it->second.created - t0_;
      if (it->second.mapped >= 0) out_->map = it->second.mapped - t0_;
      if (dump_) Dump(dpy_, w, o_.dump + "/" + p_.name + "-text.ppm");
      out_->at_text = MemoryOf(pid_);
      if (!p_.has_image || p_.memory_at_text) out_->memory = out_->at_text;
      if (!p_.has_image) {
        done_ = true;
        return;
      }
    }
    XImage* img = Grab(dpy_, w, p_.image);
    if (!img) return;
    if (out_->image < 0) {
      if (Colours(img, 3) >= 3) {
        out_->image = t - t0_;
        if (!p_.memory_at_text) out_->memory = MemoryOf(pid_);
        if (dump_) Dump(dpy_, w, o_.dump + "/" + p_.name + "-image.ppm");
        if (p_.second) out_->second = SecondCopyMs(p_, o_.timeout_ms);
        if (!p_.has_refresh) {
          done_ = true;
        } else {
          image_hash_ = Hash(img);
          Click(w);
        }
      }
    } else if (click_at_ >= 0 && Hash(img) != image_hash_) {
      out_->refresh = t - click_at_;
      done_ = true;
    }
    XDestroyImage(img);
  }

  void Click(Window w) {
    int rx, ry;
    Window child;
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), p_.refresh_x, p_.refresh_y, &rx, &ry,
                          &child);
    XTestFakeMotionEvent(dpy_, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    XFlush(dpy_);
    click_at_ = NowMs();
  }

  Display* dpy_;
  int damage_event_;
  const Program& p_;
  const Options& o_;
  bool dump_;
  Result* out_ = nullptr;
  pid_t pid_ = 0;
  double t0_ = 0;
  std::map<Window, Tracked> tracked_;
  Window window_ = 0;
  unsigned long image_hash_ = 0;
  double click_at_ = -1;
  bool done_ = false;
};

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

int Usage() {
  std::fprintf(stderr,
               "usage: startup-probe [--runs N] [--timeout S] [--dump DIR] PROGRAM ...\n"
               "  PROGRAM: --name NAME [--text X,Y,W,H] [--colours N] [--ink RGB,...]\n"
               "           [--image X,Y,W,H] [--memory-at-text] [--second] [--refresh X,Y]\n"
               "           -- CMD [ARG ...] ;\n");
  return 2;
}

// The options, or an empty list of programs when they make no sense.
Options Parse(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      o.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--timeout" && i + 1 < argc) {
      o.timeout_ms = std::atof(argv[++i]) * 1000;
    } else if (a == "--dump" && i + 1 < argc) {
      o.dump = argv[++i];
    } else {
      break;
    }
  }
  while (i < argc) {
    Program p;
    if (std::string(argv[i]) != "--name" || i + 1 >= argc) return {};
    p.name = argv[i + 1];
    for (i += 2; i < argc && std::string(argv[i]) != "--"; ++i) {
      const std::string a = argv[i];
      if (a == "--text" && i + 1 < argc && ParseRect(argv[i + 1], &p.text)) {
        ++i;
      } else if (a == "--colours" && i + 1 < argc && std::atoi(argv[i + 1]) >= 2) {
        p.colours = std::atoi(argv[++i]);
      } else if (a == "--ink" && i + 1 < argc) {
        for (const char* c = argv[++i]; *c;) {
          char* end;
          p.inks.push_back(std::strtoul(c, &end, 16) & 0xFFFFFF);
          if (end == c) return {};
          c = *end == ',' ? end + 1 : end;
        }
      } else if (a == "--image" && i + 1 < argc && ParseRect(argv[i + 1], &p.image)) {
        p.has_image = true;
        ++i;
      } else if (a == "--memory-at-text") {
        p.memory_at_text = true;
      } else if (a == "--second") {
        p.second = true;
      } else if (a == "--refresh" && i + 1 < argc &&
                 std::sscanf(argv[i + 1], "%d,%d", &p.refresh_x, &p.refresh_y) == 2) {
        p.has_refresh = true;
        ++i;
      } else {
        return {};
      }
    }
    for (++i; i < argc && std::string(argv[i]) != ";"; ++i) p.command.push_back(argv[i]);
    ++i;  // the ";"
    if (p.command.empty() || ((p.has_refresh || p.second) && !p.has_image)) return {};
    p.command.push_back(nullptr);
    o.programs.push_back(std::move(p));
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  if (o.programs.empty()) return Usage();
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
  struct Figures {
    std::vector<double> text, image, second, refresh, pss, private_kb, private_at_text, window, map;
  };
  std::vector<Figures> figures(o.programs.size());
  int failed = 0;
  // One run of each first that is not counted: the server, the window manager
  // and the page cache then meet each program warm, whichever runs first.
  for (const Program& p : o.programs) {
    Result r;
    Run(dpy, damage_event, p, o, !o.dump.empty()).Go(&r);
    usleep(100000);
  }
  for (int turn = 0; turn < o.runs; ++turn) {
    for (std::size_t k = 0; k < o.programs.size(); ++k) {
      const Program& p = o.programs[k];
      Result r;
      if (!Run(dpy, damage_event, p, o, false).Go(&r)) ++failed;
      std::printf(
          "run %2d %-20s text %7.2f ms  image %7.2f ms  second %6.2f ms  refresh %6.2f ms  pss "
          "%6ld KB  private %6ld KB  (%6ld KB at the text)  window %7.2f ms  map %7.2f ms\n",
          turn, p.name.c_str(), r.text, r.image, r.second, r.refresh, r.memory.pss_kb,
          r.memory.private_kb, r.at_text.private_kb, r.window, r.map);
      std::fflush(stdout);
      Figures& f = figures[k];
      f.text.push_back(r.text);
      f.image.push_back(r.image);
      f.second.push_back(r.second);
      f.refresh.push_back(r.refresh);
      f.pss.push_back(static_cast<double>(r.memory.pss_kb));
      f.private_kb.push_back(static_cast<double>(r.memory.private_kb));
      f.private_at_text.push_back(static_cast<double>(r.at_text.private_kb));
      f.window.push_back(r.window);
      f.map.push_back(r.map);
      usleep(100000);
    }
  }
  for (std::size_t k = 0; k < o.programs.size(); ++k) {
    std::printf("--- %s\n", o.programs[k].name.c_str());
    Summary("text ms", figures[k].text);
    Summary("image ms", figures[k].image);
    Summary("second copy ms", figures[k].second);
    Summary("refresh ms", figures[k].refresh);
    Summary("pss KB", figures[k].pss);
    Summary("private KB", figures[k].private_kb);
    Summary("private at text KB", figures[k].private_at_text);
    Summary("window made ms", figures[k].window);
    Summary("window mapped ms", figures[k].map);
  }
  return failed ? 1 : 0;
}
