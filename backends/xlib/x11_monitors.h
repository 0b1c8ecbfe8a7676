// The monitors of an X screen, and the events that say they or the work
// area changed, on Xlib and its RandR and Xinerama extensions alone: no
// toolkit and no state of the program's, so that any Linux backend's
// connection can use it as it is.
#pragma once
#include <X11/Xlib.h>

#include <vector>

#include "forms/types.h"

namespace bq::xlib {

// The monitors of `screen` in root pixels, the primary one first: RandR's
// monitors (1.5 and later, `xrandr --setmonitor` ones included), else
// Xinerama's heads, else the screen itself. Never empty. A round trip or two.
std::vector<TRect> MonitorRects(Display* display, int screen);

// Follows what moves the monitors or the work area of one screen: RandR's
// changes of the screen (a new size, a rotation), of its outputs and CRTCs,
// and the root's _NET_WORKAREA.
class LayoutWatch {
 public:
  // Asks for those events on `screen`'s root, adding to what the client
  // already selects there. Before the monitors are first read, so that no
  // change is missed between the two.
  void Start(Display* display, int screen);
  bool Started() const { return display_ != nullptr; }
  // Whether `event`, any event of the connection, says the monitors or the
  // work area changed. A change of the screen is handed to Xlib too
  // (XRRUpdateConfiguration), so that DisplayWidth and DisplayHeight tell
  // the new size.
  bool Changes(XEvent& event) const;

 private:
  Display* display_ = nullptr;
  Window root_ = None;
  int randr_events_ = -1;  // RandR's first event number; -1 without RandR
  Atom work_area_ = None;
};

}  // namespace bq::xlib
