// RandR's monitors, Xinerama's heads or the screen, and RandR's and the
// root's events that change them.
#include "backends/xlib/x11_monitors.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace bq::xlib {

namespace {

bool HasRandrMonitors(Display* display) {
  int events = 0, errors = 0, major = 0, minor = 0;
  return XRRQueryExtension(display, &events, &errors) && XRRQueryVersion(display, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 5));
}

}  // namespace

std::vector<TRect> MonitorRects(Display* display, int screen) {
  std::vector<TRect> out;
  const Window root = RootWindow(display, screen);
  if (HasRandrMonitors(display)) {
    int count = 0;
    if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
      for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (m.width <= 0 || m.height <= 0) continue;
        const TRect r{m.x, m.y, m.x + m.width, m.y + m.height};
        if (m.primary) {
          out.insert(out.begin(), r);
        } else {
          out.push_back(r);
        }
      }
      XRRFreeMonitors(monitors);
    }
  }
  // A server without RandR's monitors; Xinerama spans the screens of a
  // display as one, so it speaks for the first screen only when it is the one.
  if (out.empty() && ScreenCount(display) == 1) {
    int events = 0, errors = 0;
    if (XineramaQueryExtension(display, &events, &errors) && XineramaIsActive(display)) {
      int count = 0;
      if (XineramaScreenInfo* heads = XineramaQueryScreens(display, &count)) {
        for (int i = 0; i < count; ++i) {
          const XineramaScreenInfo& h = heads[i];
          if (h.width > 0 && h.height > 0) {
            out.push_back({h.x_org, h.y_org, h.x_org + h.width, h.y_org + h.height});
          }
        }
        XFree(heads);
      }
    }
  }
  if (out.empty())
    out.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
  return out;
}

void LayoutWatch::Start(Display* display, int screen) {
  display_ = display;
  root_ = RootWindow(display, screen);
  work_area_ = XInternAtom(display, "_NET_WORKAREA", False);
  int errors = 0;
  if (XRRQueryExtension(display, &randr_events_, &errors)) {
    XRRSelectInput(display, root_,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  } else {
    randr_events_ = -1;
  }
  // Added to the client's own mask on the root: another part of the
  // program (the toolkit) may be selecting events there already.
  XWindowAttributes attr{};
  const long mask = XGetWindowAttributes(display, root_, &attr) ? attr.your_event_mask : 0;
  XSelectInput(display, root_, mask | PropertyChangeMask | StructureNotifyMask);
}

bool LayoutWatch::Changes(XEvent& event) const {
  if (!display_ || event.xany.display != display_) return false;
  if (event.type == PropertyNotify) {
    return event.xproperty.window == root_ && event.xproperty.atom == work_area_;
  }
  if (event.type == ConfigureNotify) {
    // The root's new size, without RandR's own event (an older server).
    if (event.xconfigure.window != root_) return false;
    XRRUpdateConfiguration(&event);
    return true;
  }
  if (randr_events_ < 0) return false;
  if (event.type == randr_events_ + RRScreenChangeNotify) {
    XRRUpdateConfiguration(&event);
    return true;
  }
  return event.type == randr_events_ + RRNotify;
}

}  // namespace bq::xlib
