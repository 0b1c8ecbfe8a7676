// What the X11 files share, and nothing outside them includes: the
// connection, the trap for errors of our own requests, the atoms interned
// when the display opens, and reads of 32-bit properties that take nothing
// another client wrote on trust.
#pragma once
#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace bq::fltk::x11 {

// Our connection, ours from the start; FLTK is handed it later (OpenToolkit).
extern Display* g_display;
extern int g_screen;

struct TrapState {
  bool active = false;
  unsigned long first_serial = 0;
  int error = 0;
};

// Errors caused by requests made while one lives are recorded there, not
// reported (the handler is in x11_display.cpp).
class ErrorTrap {
 public:
  // Traps nest: an inner one leaves the outer one trapping when it ends.
  ErrorTrap();
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Waits for the server to have handled every request so far (requests
  // without a reply report their errors only then).
  bool Failed();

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

inline constexpr const char* kAtomNames[kAtomCount] = {
    "_NET_ACTIVE_WINDOW",   "_NET_FRAME_EXTENTS",  "_NET_WORKAREA",
    "_NET_CURRENT_DESKTOP", "_NET_SUPPORTED",      "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_MOVERESIZE",   "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_PID"};

extern Atom g_atoms[kAtomCount];

inline Atom A(AtomId id) { return g_atoms[id]; }

inline Window Root() { return RootWindow(g_display, g_screen); }

// --- properties (x11_desktop.cpp)

// A property of 32-bit items of `type`, at most `max_items`; nullopt when it
// is missing, of another type or format, or the window is gone.
std::optional<std::vector<long>> Property32(Window window, Atom property, Atom type,
                                            long max_items);
std::optional<long> Property32One(Window window, Atom property, Atom type);

// An EWMH window manager is running: its check window exists and names
// itself. Every property a manager keeps (the active window, the frame
// extents, the work area) counts only while it does.
bool WmAlive();
// Whether a running manager announces `feature` in _NET_SUPPORTED.
bool WmSupports(Atom feature);
// The ancestor of `window` that is a child of the root (a manager's frame, or
// the window itself); None for the root or a window that is gone.
Window TopLevelOf(Window window);

}  // namespace bq::fltk::x11
