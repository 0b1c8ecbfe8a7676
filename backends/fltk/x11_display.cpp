// The connection to the X display. Every request may meet a window that has
// just gone (the caller may end at any moment): errors of our own requests are
// trapped and turned into "no answer", and nothing else ends the program
// except losing the server.
#include "backends/fltk/x11_display.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "backends/fltk/fontconfig_start.h"
#include "backends/fltk/x11_input_method.h"
#include "backends/fltk/x11_internal.h"

namespace bq::fltk::x11 {

Display* g_display = nullptr;
int g_screen = 0;
Atom g_atoms[kAtomCount];

namespace {

// --- errors

// Errors caused by requests made inside an ErrorTrap are recorded there, not
// reported. Anything else is logged once and ignored: FLTK installs no
// handler when it is handed a connection, and Xlib's own would end the
// program with code 1 over a request about a window that another client
// destroyed a moment before.
TrapState g_trap;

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

}  // namespace

ErrorTrap::ErrorTrap() : outer_(g_trap) {
  g_trap.active = true;
  g_trap.first_serial = NextRequest(g_display);
  g_trap.error = 0;
}

ErrorTrap::~ErrorTrap() { g_trap = outer_; }

bool ErrorTrap::Failed() {
  XSync(g_display, False);
  return g_trap.error != 0;
}

namespace {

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
  return true;
}

void InternAtoms() {
  if (g_display) InternAtoms(g_display);
}

void OpenToolkit() {
  static bool open = false;
  if (open || !g_display) return;
  open = true;
  OpenFltkDisplay(g_display);
}

void ReadAheadForToolkit() {
  XSupportsLocale();
  // Never closed: FLTK's own load of it keeps it for the program's life too.
  ::dlopen("libXrandr.so.2", RTLD_LAZY);
}

void PrepareInputMethodLocale() {
  // A locale that Xlib has no tables for would leave no input method at all:
  // the C locale's, with its Latin-1 compose table, is better than none.
  // Rare, so only then does it wait for fontconfig's thread to be done.
  if (!XSupportsLocale()) {
    AwaitFontconfig();
    std::setlocale(LC_CTYPE, "C");
  }
  // XMODIFIERS names the input method server (ibus, fcitx...).
  XSetLocaleModifiers("");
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

}  // namespace bq::fltk::x11
