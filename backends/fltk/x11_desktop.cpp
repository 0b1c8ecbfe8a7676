// Every request here may meet a window that has just gone (the caller may end
// at any moment): errors of our own requests are trapped and turned into
// "no answer", replies are checked for type and size, nothing is assumed.
#include "backends/fltk/x11_desktop.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "backends/fltk/fontconfig_start.h"
#include "backends/fltk/x11_geometry.h"

namespace bq::fltk::x11 {

namespace {

// --- errors

// Errors caused by requests made inside an ErrorTrap are recorded there, not
// reported. Anything else is logged once and ignored: FLTK installs no
// handler when it is handed a connection, and Xlib's own would end the
// program with code 1 over a request about a window that another client
// destroyed a moment before.
struct TrapState {
  bool active = false;
  unsigned long first_serial = 0;
  int error = 0;
};
TrapState g_trap;

// Our connection, ours from the start; FLTK is handed it later (OpenToolkit).
Display* g_display = nullptr;
int g_screen = 0;
// Our windows that another client destroyed: FLTK still takes them down
// itself, and the errors that earns are expected.
std::vector<XID> g_gone_windows;

int OnXError(Display* display, XErrorEvent* event) {
  if (g_trap.active && event->serial >= g_trap.first_serial) {
    if (!g_trap.error) g_trap.error = event->error_code;
    return 0;
  }
  if (std::find(g_gone_windows.begin(), g_gone_windows.end(), event->resourceid) !=
      g_gone_windows.end()) {
    return 0;
  }
  static bool logged = false;
  if (!logged) {
    logged = true;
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

class ErrorTrap {
 public:
  // Traps nest: an inner one leaves the outer one trapping when it ends.
  ErrorTrap() : outer_(g_trap) {
    g_trap.active = true;
    g_trap.first_serial = NextRequest(g_display);
    g_trap.error = 0;
  }
  ~ErrorTrap() { g_trap = outer_; }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Waits for the server to have handled every request so far (requests
  // without a reply report their errors only then).
  bool Failed() {
    XSync(g_display, False);
    return g_trap.error != 0;
  }

 private:
  TrapState outer_;
};

// --- atoms, all interned in one round trip when the display opens

enum AtomId {
  kActiveWindow,
  kFrameExtents,
  kWorkArea,
  kCurrentDesktop,
  kSupported,
  kSupportingWmCheck,
  kMoveResize,
  kWindowType,
  kWindowTypeDesktop,
  kWmPid,
  kAtomCount
};

constexpr const char* kAtomNames[kAtomCount] = {
    "_NET_ACTIVE_WINDOW",   "_NET_FRAME_EXTENTS",  "_NET_WORKAREA",
    "_NET_CURRENT_DESKTOP", "_NET_SUPPORTED",      "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_MOVERESIZE",   "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_PID"};

// What FLTK 1.3 interns one name and one round trip at a time while it opens
// the display and makes a window, and Xlib while it sets the window's
// properties. Xlib keeps every atom it has learnt, so once these are interned
// together those calls are answered without asking the server.
constexpr const char* kToolkitAtomNames[] = {"WM_DELETE_WINDOW",
                                             "WM_PROTOCOLS",
                                             "_MOTIF_WM_HINTS",
                                             "TARGETS",
                                             "CLIPBOARD",
                                             "TIMESTAMP",
                                             "PRIMARY_TIMESTAMP",
                                             "CLIPBOARD_TIMESTAMP",
                                             "XdndAware",
                                             "XdndSelection",
                                             "XdndEnter",
                                             "XdndTypeList",
                                             "XdndPosition",
                                             "XdndLeave",
                                             "XdndDrop",
                                             "XdndStatus",
                                             "XdndActionCopy",
                                             "XdndFinished",
                                             "text/uri-list",
                                             "text/plain;charset=UTF-8",
                                             "text/plain;charset=utf-8",
                                             "text/plain",
                                             "TEXT",
                                             "COMPOUND_TEXT",
                                             "UTF8_STRING",
                                             "image/bmp",
                                             "image/png",
                                             "INCR",
                                             "_NET_WM_NAME",
                                             "_NET_WM_ICON_NAME",
                                             "_NET_WM_STATE",
                                             "_NET_WM_STATE_FULLSCREEN",
                                             "_NET_WM_FULLSCREEN_MONITORS",
                                             "_NET_WM_ICON",
                                             "_NET_WM_STATE_SKIP_TASKBAR",
                                             "WM_LOCALE_NAME"};

Atom g_atoms[kAtomCount];

void InternAtoms(Display* display) {
  constexpr int ours = kAtomCount;
  constexpr int total = ours + static_cast<int>(std::size(kToolkitAtomNames));
  const char* names[total];
  std::copy(std::begin(kAtomNames), std::end(kAtomNames), names);
  std::copy(std::begin(kToolkitAtomNames), std::end(kToolkitAtomNames), names + ours);
  Atom atoms[total];
  if (!XInternAtoms(display, const_cast<char**>(names), total, False, atoms)) {
    std::fill(atoms, atoms + total, None);
  }
  std::copy(atoms, atoms + ours, g_atoms);
}

Atom A(AtomId id) { return g_atoms[id]; }

Window Root() { return RootWindow(g_display, g_screen); }

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

// A property of 32-bit items of `type`, at most `max_items`; nullopt when it
// is missing, of another type or format, or the window is gone.
std::optional<std::vector<long>> Property32(Window window, Atom property, Atom type,
                                            long max_items) {
  if (!window || property == None) return std::nullopt;
  ErrorTrap trap;
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  const int status = XGetWindowProperty(g_display, window, property, 0, max_items, False, type,
                                        &actual_type, &format, &count, &after, &raw);
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (status != Success || actual_type != type || format != 32 || !data) return std::nullopt;
  // Xlib hands 32-bit items over as longs, whatever the size of a long.
  const long* items = reinterpret_cast<const long*>(data.get());
  return std::vector<long>(items, items + count);
}

std::optional<long> Property32One(Window window, Atom property, Atom type) {
  auto items = Property32(window, property, type, 1);
  if (!items || items->empty()) return std::nullopt;
  return (*items)[0];
}

// The window manager is alive when its check window names itself.
bool WmSupports(Atom feature) {
  const auto check = Property32One(Root(), A(kSupportingWmCheck), XA_WINDOW);
  if (!check || !*check) return false;
  const auto self = Property32One(static_cast<Window>(*check), A(kSupportingWmCheck), XA_WINDOW);
  if (!self || *self != *check) return false;
  const auto supported = Property32(Root(), A(kSupported), XA_ATOM, 4096);
  return supported && std::find(supported->begin(), supported->end(), static_cast<long>(feature)) !=
                          supported->end();
}

bool IsDesktopWindow(Window window) {
  const auto types = Property32(window, A(kWindowType), XA_ATOM, 32);
  return types && std::find(types->begin(), types->end(),
                            static_cast<long>(A(kWindowTypeDesktop))) != types->end();
}

void SendToRoot(Window about, Atom type, long l0, long l1, long l2, long l3, long l4) {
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
  XSendEvent(g_display, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// EWMH source indication: 1 for an application asking for itself, 2 for a
// pager acting for the user (honoured without focus-stealing checks).
constexpr long kSourceApplication = 1;
constexpr long kSourcePager = 2;
constexpr long kMoveResizeMove = 8;
constexpr long kMoveResizeCancel = 11;

}  // namespace

namespace {

// Xlib reads the compose table of the user's locale each time an input method
// opens: a UTF-8 locale's has 5,700 lines, 10 ms and more at every start. It
// keeps the parsed table in a cache only in a folder the user has made
// (~/.compose-cache) or one XCOMPOSECACHE names, and never for root (then
// it looks in a system folder alone). Without either, the program offers
// a folder of its own in the user's cache, made private as Xlib wants it;
// Xlib checks each cached table against its file and reads it again when
// the file has changed.
void OfferComposeCache() {
  if (::geteuid() == 0) return;
  if (const char* set = std::getenv("XCOMPOSECACHE"); set && *set) return;
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return;
  struct stat info {};
  if (::stat((std::string(home) + "/.compose-cache").c_str(), &info) == 0) return;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const std::string base = xdg && *xdg == '/' ? std::string(xdg) : std::string(home) + "/.cache";
  ::mkdir(base.c_str(), 0700);  // usually there already
  const std::string folder = base + "/brimquell-compose";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  ::setenv("XCOMPOSECACHE", folder.c_str(), 0);
}

}  // namespace

void InstallErrorHandlers() {
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIoError);
}

bool OpenDisplay(void* connection, std::string* error) {
  // What FLTK's own opening of the display would do first: X's input methods
  // follow the user's character type, which picks the compose table (a UTF-8
  // one in a UTF-8 locale) and the encoding the method hands text back in.
  // Only LC_CTYPE: numbers, messages and the rest stay in the C locale, and
  // the answer stays UTF-8 (FLTK converts what the method gives). Set here,
  // before fontconfig's thread begins: no thread may run beside setlocale.
  std::setlocale(LC_CTYPE, "");
  OfferComposeCache();
  Display* display = connection ? static_cast<Display*>(connection) : XOpenDisplay(nullptr);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    *error = name && *name ? std::string("cannot open the X display \"") + name + "\""
                           : std::string("no X display (DISPLAY is not set)");
    return false;
  }
  g_display = display;
  g_screen = DefaultScreen(display);
  // FLTK, handed an open display, installs no handlers of its own, and
  // Xlib's would end the program with code 1.
  InstallErrorHandlers();
  InternAtoms(display);
  return true;
}

void OpenToolkit() {
  static bool open = false;
  if (open || !g_display) return;
  open = true;
  // A locale that Xlib has no tables for would leave no input method at all:
  // the C locale's, with its Latin-1 compose table, is better than none.
  // Rare, so only then does it wait for fontconfig's thread to be done.
  if (!XSupportsLocale()) {
    AwaitFontconfig();
    std::setlocale(LC_CTYPE, "C");
  }
  // XMODIFIERS names the input method server (ibus, fcitx...).
  XSetLocaleModifiers("");
  fl_open_display(g_display);
}

namespace {

void (*g_on_destroyed)(Fl_Window&) = nullptr;

int WatchDestroy(void* raw, void*) {
  const XEvent* event = static_cast<const XEvent*>(raw);
  // Our own top-level windows report their end to themselves (StructureNotify).
  if (event->type != DestroyNotify || event->xdestroywindow.window != event->xdestroywindow.event) {
    return 0;
  }
  Fl_Window* window = fl_find(event->xdestroywindow.window);
  if (!window) return 0;
  g_gone_windows.push_back(event->xdestroywindow.window);
  // Taking down what is left (the double buffer, the window itself) earns
  // errors that mean nothing now.
  ErrorTrap trap;
  if (g_on_destroyed) g_on_destroyed(*window);
  trap.Failed();
  return 1;
}

}  // namespace

void WatchForDestroyedWindows(void (*on_destroyed)(Fl_Window& window)) {
  if (!g_on_destroyed) Fl::add_system_handler(WatchDestroy, nullptr);
  g_on_destroyed = on_destroyed;
}

std::string DisplayName() {
  if (g_display) return DisplayString(g_display);
  // What XOpenDisplay will connect to ($DISPLAY), without connecting.
  const char* name = XDisplayName(nullptr);
  return name ? name : "";
}

void Sync() {
  if (g_display) XSync(g_display, False);
}

int ScreenPixelsPerInch() {
  // The density the desktop sets (Xft.dpi), as GTK and Qt take it; without
  // one, 96 as they do. Not the screen's physical size: a plain Xvfb claims
  // 100 dpi and monitors report odd millimetres, and the window would then
  // open a little larger than every program beside it.
  double dpi = 0;
  if (const char* resources = XResourceManagerString(g_display)) {
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        dpi = std::atof(value.addr);
      }
      XrmDestroyDatabase(db);
    }
  }
  // A missing or absurd value (a typo claiming 20 dpi) gets the classic density.
  if (dpi < 48 || dpi > 480) return 96;
  return static_cast<int>(std::lround(dpi));
}

WindowHandle ActiveWindow() {
  if (const auto active = Property32One(Root(), A(kActiveWindow), XA_WINDOW)) {
    return *active > 0 ? static_cast<WindowHandle>(*active) : 0;
  }
  // A manager that keeps the property has not set it yet (the first window of
  // a fresh session): nothing is active. The X focus is then on one of the
  // manager's own windows, which is no caller.
  if (WmSupports(A(kActiveWindow))) return 0;
  // No manager keeps the property: the active window is the one with the X
  // input focus, or rather the top-level window that holds it.
  Window focus = None;
  int revert = 0;
  XGetInputFocus(g_display, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  ErrorTrap trap;
  for (Window w = focus;;) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(g_display, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == None) return w == root ? 0 : static_cast<WindowHandle>(w);
    w = parent;
  }
}

std::optional<TRect> OuterRect(WindowHandle handle) {
  const Window window = static_cast<Window>(handle);
  if (!window || window == Root()) return std::nullopt;
  XWindowAttributes attr{};
  Window child = None;
  int x = 0, y = 0;
  {
    ErrorTrap trap;
    if (!XGetWindowAttributes(g_display, window, &attr)) return std::nullopt;
    // An active window is on screen. openbox leaves _NET_ACTIVE_WINDOW naming
    // a window after it is destroyed, and X hands its id to the next client
    // that asks, which may be us: an unmapped window there is not the caller.
    if (attr.map_state != IsViewable) return std::nullopt;
    // Not a client's window but one the manager (or a menu) keeps for itself.
    if (attr.override_redirect) return std::nullopt;
    if (!XTranslateCoordinates(g_display, window, Root(), 0, 0, &x, &y, &child)) {
      return std::nullopt;
    }
  }
  if (IsDesktopWindow(window)) return std::nullopt;
  // (0, 0) of the window is inside its own border; the extents are whatever
  // some client wrote there.
  const auto ext = Property32(window, A(kFrameExtents), XA_CARDINAL, 4);
  return OuterRectFrom(x, y, attr.width, attr.height, attr.border_width,
                       ext && ext->size() == 4 ? ext->data() : nullptr,
                       DisplayWidth(g_display, g_screen), DisplayHeight(g_display, g_screen));
}

namespace {

// `screen` less what panels reserve (_NET_WORKAREA of the current desktop).
TRect WorkArea(const TRect& screen) {
  long desktop = Property32One(Root(), A(kCurrentDesktop), XA_CARDINAL).value_or(0);
  if (desktop < 0 || desktop > 1024) desktop = 0;
  const auto area = Property32(Root(), A(kWorkArea), XA_CARDINAL, 4 * (desktop + 1));
  if (!area || area->size() < static_cast<std::size_t>(4 * (desktop + 1))) return screen;
  const long* a = area->data() + 4 * desktop;
  return WorkAreaWithin(screen, a[0], a[1], a[2], a[3]);
}

}  // namespace

std::vector<TMonitor> Monitors() {
  std::vector<TMonitor> out;
  OpenToolkit();
  // FLTK lists Xinerama's monitors when there are several, else every X
  // screen of the display, each as if at 0,0. A display with several screens
  // has no Xinerama across them, so there our own screen is the one monitor:
  // a window can never be shown on another screen than its own.
  if (ScreenCount(g_display) == 1) {
    for (int i = 0, n = Fl::screen_count(); i < n; ++i) {
      int x = 0, y = 0, w = 0, h = 0;
      Fl::screen_xywh(x, y, w, h, i);
      const TRect bounds{x, y, x + w, y + h};
      out.push_back({bounds, WorkArea(bounds), i == 0});
    }
  }
  if (out.empty()) {
    const TRect bounds{0, 0, DisplayWidth(g_display, g_screen), DisplayHeight(g_display, g_screen)};
    out.push_back({bounds, WorkArea(bounds), true});
  }
  return out;
}

void Activate(WindowHandle handle, const Fl_Window* ours) {
  const Window window = static_cast<Window>(handle);
  if (!window || window == Root()) return;
  XWindowAttributes attr{};
  {
    ErrorTrap trap;
    if (!XGetWindowAttributes(g_display, window, &attr)) return;  // gone
  }
  const bool wm = WmSupports(A(kActiveWindow));
  ErrorTrap trap;
  if (wm) {
    SendToRoot(window, A(kActiveWindow), kSourcePager, CurrentTime, ours ? fl_xid(ours) : None, 0,
               0);
  } else {
    // No manager to ask: do its job, raise the window and give it the keys.
    XRaiseWindow(g_display, window);
    if (attr.map_state == IsViewable) {
      XSetInputFocus(g_display, window, RevertToPointerRoot, CurrentTime);
    }
  }
  // Flushes too: the program may end right after this.
  trap.Failed();
}

bool WmCanMove() { return WmSupports(A(kMoveResize)); }

void UngrabPointer() {
  XUngrabPointer(g_display, CurrentTime);
  XFlush(g_display);
}

void StartWmMove(const Fl_Window& window, int x_root, int y_root, int button) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  SendToRoot(xid, A(kMoveResize), x_root, y_root, kMoveResizeMove, button, kSourceApplication);
  // A press and its release can come together (a quick tap, a tool's click):
  // by the time the press is handled the button may be up already.
  Window root = None, child = None;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  const unsigned int held = button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
  if (XQueryPointer(g_display, Root(), &root, &child, &rx, &ry, &wx, &wy, &mask) &&
      !(mask & held)) {
    SendToRoot(xid, A(kMoveResize), x_root, y_root, kMoveResizeCancel, button, kSourceApplication);
  }
  XFlush(g_display);
}

bool FocusWindow(const Fl_Window& window) {
  const Window xid = fl_xid(&window);
  if (!xid) return false;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(g_display, &focus, &revert);
  if (focus == xid) return true;
  XWindowAttributes attr{};
  {
    ErrorTrap trap;
    if (!XGetWindowAttributes(g_display, xid, &attr)) return false;
  }
  if (attr.map_state != IsViewable) return false;
  if (WmSupports(A(kActiveWindow))) {
    SendToRoot(xid, A(kActiveWindow), kSourceApplication, CurrentTime, None, 0, 0);
    XFlush(g_display);
    return true;
  }
  // Without a manager the focus stays on the root, and keys would reach us only
  // while the pointer is over the window.
  ErrorTrap trap;
  XSetInputFocus(g_display, xid, RevertToPointerRoot, CurrentTime);
  return !trap.Failed();
}

void MoveTo(const Fl_Window& window, int x, int y) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  XWindowAttributes attr{};
  Window child = None;
  int at_x = 0, at_y = 0;
  {
    ErrorTrap trap;
    if (!XGetWindowAttributes(g_display, xid, &attr) ||
        !XTranslateCoordinates(g_display, xid, attr.root, 0, 0, &at_x, &at_y, &child)) {
      return;
    }
  }
  // Only a window of its own (not yet framed by a manager) is where it was created.
  if (attr.x != at_x || attr.y != at_y || (attr.x == x && attr.y == y)) return;
  XMoveWindow(g_display, xid, x, y);
}

void ShowInTaskbar(const Fl_Window& window) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  const Atom state = XInternAtom(g_display, "_NET_WM_STATE", False);
  const Atom skipped[] = {XInternAtom(g_display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                          XInternAtom(g_display, "_NET_WM_STATE_SKIP_PAGER", False)};
  ErrorTrap trap;
  // Not yet managed: the manager reads the property when it takes the window.
  if (auto states = Property32(xid, state, XA_ATOM, 64)) {
    std::vector<long> kept;
    for (long s : *states) {
      if (s != static_cast<long>(skipped[0]) && s != static_cast<long>(skipped[1])) {
        kept.push_back(s);
      }
    }
    XChangeProperty(g_display, xid, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kept.data()),
                    static_cast<int>(kept.size()));
  }
  // Already managed: only a request to the manager changes it.
  constexpr long kRemove = 0;
  SendToRoot(xid, state, kRemove, static_cast<long>(skipped[0]), static_cast<long>(skipped[1]),
             kSourceApplication, 0);
  trap.Failed();
}

void SetOwnerProperties(const Fl_Window& window) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  const long pid = static_cast<long>(::getpid());
  XChangeProperty(g_display, xid, A(kWmPid), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) {
    char* list[] = {host};
    XTextProperty text{};
    if (XStringListToTextProperty(list, 1, &text)) {
      XSetWMClientMachine(g_display, xid, &text);
      XFree(text.value);
    }
  }
}

}  // namespace bq::fltk::x11
