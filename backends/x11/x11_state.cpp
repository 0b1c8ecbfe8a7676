// The connection and what hangs on it. Every request may meet a window that
// has just gone (the caller may end at any moment): errors of our own
// requests are trapped and turned into "no answer", and nothing else ends
// the program except losing the server.
#include "backends/x11/x11_state.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/x11/x11_widget.h"

namespace bq::x11 {

namespace {

// Xlib calls the error handler on the thread that reads the connection, and
// the input method server's thread reads a connection of its own: what the
// handler reads is that thread's, so neither sees the other's trap or serials.
// The trap in force (ErrorTrap), read by the error handler.
thread_local struct {
  bool active = false;
  unsigned long first_serial = 0;
  int error = 0;
} g_trap;

// Our windows that another client destroyed: taking down what is left earns
// errors that mean nothing now.
thread_local std::vector<XID> g_gone_windows;

int OnXError(Display* display, XErrorEvent* event) {
  if (g_trap.active && event->serial >= g_trap.first_serial) {
    if (!g_trap.error) g_trap.error = event->error_code;
    return 0;
  }
  if (std::find(g_gone_windows.begin(), g_gone_windows.end(), event->resourceid) !=
      g_gone_windows.end()) {
    return 0;
  }
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text - 1);
    std::fprintf(stderr, "Brimquell: X error %s (request %d.%d on 0x%lx), ignored\n", text,
                 event->request_code, event->minor_code, event->resourceid);
  }
  return 0;
}

// The server went away (shut down, the session ended). Xlib's own handler
// ends the program with code 1; ours ends it with 0 like every other path.
// It must not return, and nothing can be drawn or reported any more.
int OnXIoError(Display*) {
  static const char kMessage[] = "Brimquell: lost the connection to the X display\n";
  [[maybe_unused]] const ssize_t n = ::write(2, kMessage, sizeof kMessage - 1);
  ::_exit(0);
}

// The density the desktop sets (Xft.dpi), as GTK and Qt take it; without one,
// 96 as they do. Not the screen's physical size: a plain Xvfb claims 100 dpi
// and monitors report odd millimetres, and the window would then open a
// little larger than every program beside it. Read without the C library's
// locale: a decimal comma must not cut "144.0" short.
int ReadPixelsPerInch(Display* display) {
  double dpi = 0;
  if (const char* resources = XResourceManagerString(display)) {
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const char* s = value.addr;
        double whole = 0, part = 0, scale = 1;
        while (*s == ' ' || *s == '\t') ++s;
        for (; *s >= '0' && *s <= '9'; ++s) whole = whole * 10 + (*s - '0');
        if (*s == '.') {
          for (++s; *s >= '0' && *s <= '9'; ++s) part = part * 10 + (*s - '0'), scale *= 10;
        }
        dpi = whole + part / scale;
      }
      XrmDestroyDatabase(db);
    }
  }
  // A missing or absurd value (a typo claiming 20 dpi) gets the classic density.
  if (dpi < 48 || dpi > 480) return 96;
  return static_cast<int>(std::lround(dpi));
}

// The atoms from `first` up to `end` in one request (Xlib waits for the last
// reply only); None for each when the request fails.
void InternAtoms(Display* display, int first, int end, Atom* atoms) {
  if (!XInternAtoms(display, const_cast<char**>(kAtomNames + first), end - first, False,
                    atoms + first)) {
    std::fill(atoms + first, atoms + end, None);
  }
}

}  // namespace

ErrorTrap::ErrorTrap(Display* display)
    : display_(display),
      was_active_(g_trap.active),
      was_first_(g_trap.first_serial),
      was_error_(g_trap.error) {
  g_trap.active = true;
  g_trap.first_serial = NextRequest(display);
  g_trap.error = 0;
}

ErrorTrap::~ErrorTrap() {
  g_trap.active = was_active_;
  g_trap.first_serial = was_first_;
  g_trap.error = was_error_;
}

bool ErrorTrap::Failed() {
  XSync(display_, False);
  return g_trap.error != 0;
}

void InstallErrorHandlers() {
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIoError);
}

void ForgetWindow(Window window) { g_gone_windows.push_back(window); }

bool Connect(State& state, Display* connection, std::string* error) {
  Display* display = connection ? connection : XOpenDisplay(nullptr);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    *error = name && *name ? std::string("cannot open the X display \"") + name + "\""
                           : std::string("no X display (DISPLAY is not set)");
    return false;
  }
  InstallErrorHandlers();
  state.display = display;
  state.screen = DefaultScreen(display);
  state.root = RootWindow(display, state.screen);
  state.visual = DefaultVisual(display, state.screen);
  state.colormap = DefaultColormap(display, state.screen);
  state.depth = DefaultDepth(display, state.screen);
  // One round trip for the names the map needs; Xlib keeps them, so its own
  // lookups of the same names (WM_PROTOCOLS for XSetWMProtocols,
  // _NET_WORKAREA for the monitors' watch) ask nothing either.
  InternAtoms(display, 0, kFirstAfterMap, state.atoms);
  state.ppi = ReadPixelsPerInch(display);
  return true;
}

void State::InternAtomsAfterMap() const {
  atoms_after_map = true;
  if (display) InternAtoms(display, kFirstAfterMap, kAtomCount, atoms);
}

TopLevel* State::WindowFor(Window id) const {
  for (TopLevel* w : windows) {
    if (w->Id() == id) return w;
  }
  return nullptr;
}

void State::Dispatch(XEvent& event) {
  switch (event.type) {
    case KeyPress:
    case KeyRelease:
      last_event_time = event.xkey.time;
      break;
    case ButtonPress:
    case ButtonRelease:
      last_event_time = event.xbutton.time;
      break;
    case MotionNotify:
      last_event_time = event.xmotion.time;
      break;
    case PropertyNotify:
      last_event_time = event.xproperty.time;
      break;
    default:
      break;
  }
  for (Service* s : {accessibility.get(), guard.get(), input_method.get(), selection.get(),
                     layout.get()}) {
    if (s && s->TakeEvent(event)) return;
  }
  TopLevel* window = WindowFor(event.xany.window);
  if (!window) return;
  if (modal && window != modal) {
    switch (event.type) {
      case KeyPress:
      case KeyRelease:
      case ButtonPress:
      case ButtonRelease:
      case MotionNotify:
      case EnterNotify:
      case LeaveNotify:
        return;
      default:
        break;
    }
  }
  window->HandleEvent(event);
}

namespace {

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

}  // namespace

std::optional<std::vector<long>> Property32(const State& state, Window window, Atom property,
                                            Atom type, long max_items) {
  if (!window || property == None) return std::nullopt;
  ErrorTrap trap(state.display);
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  const int status = XGetWindowProperty(state.display, window, property, 0, max_items, False,
                                        type, &actual_type, &format, &count, &after, &raw);
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (status != Success || actual_type != type || format != 32 || !data) return std::nullopt;
  // Xlib hands 32-bit items over as longs, whatever the size of a long.
  const long* items = reinterpret_cast<const long*>(data.get());
  return std::vector<long>(items, items + count);
}

std::optional<long> Property32One(const State& state, Window window, Atom property, Atom type) {
  auto items = Property32(state, window, property, type, 1);
  if (!items || items->empty()) return std::nullopt;
  return (*items)[0];
}

void SendToRoot(const State& state, Window about, Atom type, long l0, long l1, long l2, long l3,
                long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = about;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(state.display, state.root, False, SubstructureRedirectMask | SubstructureNotifyMask,
             &e);
}

}  // namespace bq::x11
