// The X fixture's other clients of the desktop: a plain window that stays
// active, an owner of the clipboard and the primary selection, and the probe
// that says when the window manager has finished starting.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "x_fixture.h"

namespace bq_x_fixture {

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

// A client careless with another's selection: it destroys the owner's
// window, or sets the owner to None; "owner" only prints it (0x0 for none).
int Careless(int argc, char** argv) {
  if (argc < 2) Die("careless needs destroy|none|owner and a selection name");
  const std::string action = argv[0];
  const Atom selection = XInternAtom(dpy, argv[1], False);
  const Window owner = XGetSelectionOwner(dpy, selection);
  if (action == "destroy" && owner != None) {
    XDestroyWindow(dpy, owner);
  } else if (action == "none") {
    XSetSelectionOwner(dpy, selection, None, CurrentTime);
  } else if (action != "owner") {
    Die("careless: unknown action " + action);
  }
  XSync(dpy, False);
  char line[64];
  std::snprintf(line, sizeof line, "owner 0x%lx", owner);
  Say(line);
  return 0;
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

}  // namespace bq_x_fixture
