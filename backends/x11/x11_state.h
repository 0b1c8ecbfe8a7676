// Everything the backend knows about its X connection, in one object the
// platform owns: the display and its screen, the atoms (one table, interned
// in two requests: AtomId), our windows, the loop and its timers, and the
// slots of the parts that take events no window does (the one-copy guard,
// the selections, the input method). Nothing else keeps X state of its own,
// and nothing interns an atom on the way.
#pragma once
// The widget layer first: X's macros (None, Bool) would spoil its names.
#include "forms/forms.h"

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/x11/x11_loop.h"

namespace bq::x11 {

class TopLevel;

// Every atom the program speaks, in the order of kAtomNames, in two groups.
// Those the window's properties, the caller's place and the monitors need
// are interned as the display opens: the map waits for them. The rest (the
// icons, the selections, the error box, the manager's move, the screen
// readers' bus) are interned when one of them is first asked for, which is
// once the first paint is on screen at the latest: Xlib reads each reply of
// XInternAtoms on its own, and all of them at once held the map back a
// tenth of a millisecond more.
enum AtomId {
  kWmProtocols,
  kWmDeleteWindow,
  kMotifWmHints,
  kNetWmName,
  kNetWmIconName,
  kNetWmPid,
  kNetWmWindowType,
  kNetWmWindowTypeNormal,
  kNetWmWindowTypeDesktop,
  kNetActiveWindow,
  kNetFrameExtents,
  kNetWorkArea,
  kNetCurrentDesktop,
  kNetSupported,
  kNetSupportingWmCheck,
  kUtf8String,
  // Not needed before the map (see above).
  kFirstAfterMap,
  kNetWmIcon = kFirstAfterMap,
  kNetWmState,
  kNetWmStateModal,
  kNetWmWindowTypeDialog,
  kNetWmMoveResize,
  // The selections' and transfers' names.
  kClipboard,
  kTargets,
  kTimestamp,
  kIncr,
  kText,
  kTextPlainUtf8,
  kBqPaste,   // the property a paste arrives in
  kAtSpiBus,  // the accessibility bus's address, on the root while the desktop has one
  kAtomCount
};

inline constexpr const char* kAtomNames[kAtomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_MOTIF_WM_HINTS",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_ACTIVE_WINDOW",
    "_NET_FRAME_EXTENTS",
    "_NET_WORKAREA",
    "_NET_CURRENT_DESKTOP",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "UTF8_STRING",
    "_NET_WM_ICON",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MODAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_MOVERESIZE",
    "CLIPBOARD",
    "TARGETS",
    "TIMESTAMP",
    "INCR",
    "TEXT",
    "text/plain;charset=utf-8",
    "BRIMQUELL_PASTE",
    "AT_SPI_BUS",
};
static_assert(kAtomNames[kAtomCount - 1] != nullptr, "a name for every atom");

// A part of the backend that takes events before any window sees them, and
// may be called at a time it asked for (through the loop's timers).
class Service {
 public:
  virtual ~Service() = default;
  // True when the event was this part's (no window then sees it).
  virtual bool TakeEvent(XEvent& event) = 0;
};

struct State {
  Display* display = nullptr;
  int screen = 0;
  Window root = None;
  Visual* visual = nullptr;
  Colormap colormap = None;
  int depth = 24;
  int ppi = 96;
  // Filled in two groups (AtomId): the second on its first use, which may
  // come through a const State.
  mutable Atom atoms[kAtomCount] = {};
  mutable bool atoms_after_map = false;
  // The server time of the last user event (a key, a button): what a
  // selection is owned and asked for with.
  Time last_event_time = CurrentTime;

  Loop loop;
  // Our windows, each dispatched its own events (x11_widget.h).
  std::vector<TopLevel*> windows;
  // While a modal box is up, the user's input to our other windows is
  // dropped (their paints and the manager's messages still come).
  TopLevel* modal = nullptr;
  // Owned by the platform's parts that fill them: the one-copy guard, the
  // selections and their transfers (PRIMARY, CLIPBOARD, pastes), the input
  // method, and what screen readers are told (x11_atspi.h: first, since it
  // passes the keys on before the input method takes them). Each sees every
  // event before the windows; null until set up.
  std::unique_ptr<Service> accessibility;
  std::unique_ptr<Service> guard;
  std::unique_ptr<Service> selection;
  std::unique_ptr<Service> input_method;
  // The monitors' and work area's changes (x11_desktop.h's FollowLayout).
  std::unique_ptr<Service> layout;

  // Whether a window manager runs, as last asked in this turn of the loop
  // (x11_desktop.h's WmAlive; the loop forgets it as each turn begins): the
  // caller, its frame and each monitor's work area ask it in turn before
  // the map, two round trips each time.
  mutable std::optional<bool> wm_alive;

  Atom operator[](AtomId id) const {
    if (id >= kFirstAfterMap && !atoms_after_map) InternAtomsAfterMap();
    return atoms[id];
  }
  // The second group of atoms, in one request (once).
  void InternAtomsAfterMap() const;
  TopLevel* WindowFor(Window id) const;
  // One event: the services first, then the window it is for.
  void Dispatch(XEvent& event);
};

// --- errors

// Errors caused by requests made while one lives are recorded there, not
// reported; traps nest.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Waits for the server to have handled every request so far (requests
  // without a reply report their errors only then).
  bool Failed();

 private:
  Display* display_;
  bool was_active_;
  unsigned long was_first_;
  int was_error_;
};

// Our handlers: a non-fatal error is logged once on stderr and ignored (a
// request about a window another client destroyed a moment before); a lost
// connection ends the program with code 0.
void InstallErrorHandlers();
// A window of ours that another client destroyed: errors about it are expected.
void ForgetWindow(Window window);

// --- the connection

// Takes `connection` (from the one-copy guard) or opens the display named by
// DISPLAY; false with *error set when there is none. Then the atoms the map
// needs in one request, the visual, the density (Xft.dpi, else 96).
bool Connect(State& state, Display* connection, std::string* error);

// --- properties that take nothing another client wrote on trust

// A property of 32-bit items of `type`, at most `max_items`; nullopt when it
// is missing, of another type or format, or the window is gone.
std::optional<std::vector<long>> Property32(const State& state, Window window, Atom property,
                                            Atom type, long max_items);
std::optional<long> Property32One(const State& state, Window window, Atom property, Atom type);

// Sends a client message about `about` to the root, as EWMH asks of requests
// to the window manager.
void SendToRoot(const State& state, Window about, Atom type, long l0, long l1, long l2, long l3,
                long l4);

}  // namespace bq::x11
