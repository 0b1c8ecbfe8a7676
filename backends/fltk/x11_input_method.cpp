// Xlib talks to an input method server synchronously: a key FLTK filters
// through the method waits in Xlib (XIfEvent, under _XimRead) for the
// server's answer, with no time limit. A server that is not running, or that
// is stopped, must therefore never be opened, and one that goes away while
// the program runs must be noticed before the next key is sent to it.
//   - At start-up the server's selection is asked for its locales, as Xlib's
//     own opening does first; with no owner, or no answer in a moment, FLTK
//     opens Xlib's own method instead (composing by the locale's table).
//   - The server's window is watched (StructureNotify): when the server ends,
//     its DestroyNotify reaches FLTK, whose recovery (a destroyed window it
//     does not know while it has an input context) finds the server gone
//     and opens Xlib's method. That event comes before any later key.
// A server that stops answering while the program runs still holds a key in
// Xlib; a close then ends the program (x11_hang_watch.h).
#include "backends/fltk/x11_input_method.h"

#include <FL/x.H>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "backends/fltk/x11_hang_watch.h"
#include "backends/fltk/x11_internal.h"
#include "backends/posix/posix_system.h"

namespace bq::fltk::x11 {

namespace {

// How long a running server may take to say which locales it serves.
constexpr int kServerAnswerMs = 1000;

// The server XMODIFIERS names ("@im=NAME"); empty for none, or Xlib's own.
std::string ServerName() {
  const char* modifiers = std::getenv("XMODIFIERS");
  const char* im = modifiers ? std::strstr(modifiers, "@im=") : nullptr;
  if (!im) return {};
  im += 4;
  std::string name(im, std::strcspn(im, "@"));
  if (name == "none" || name == "local") return {};
  return name;
}

// Whether the owner of `server` answers a request for its locales in time.
bool ServerAnswers(Display* display, Atom server) {
  const Atom locales = XInternAtom(display, "LOCALES", False);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window asker = XCreateWindow(display, Root(), -1, -1, 1, 1, 0, 0, InputOnly,
                                     CopyFromParent, CWOverrideRedirect, &attributes);
  XConvertSelection(display, server, locales, locales, asker, CurrentTime);
  XFlush(display);
  bool answered = false;
  const long until = posix::MonotonicMs() + kServerAnswerMs;
  for (;;) {
    XEvent event;
    if (XCheckTypedWindowEvent(display, asker, SelectionNotify, &event)) {
      answered = event.xselection.property != None;
      break;
    }
    const long left = until - posix::MonotonicMs();
    if (left <= 0) break;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left));
    XEventsQueued(display, QueuedAfterReading);
  }
  XDestroyWindow(display, asker);
  return answered;
}

}  // namespace

void OpenFltkDisplay(_XDisplay* display) {
  PrepareInputMethodLocale();
  if (const std::string name = ServerName(); !name.empty()) {
    const Atom server = XInternAtom(display, ("@server=" + name).c_str(), True);
    const Window owner = server != None ? XGetSelectionOwner(display, server) : None;
    if (owner == None || !ServerAnswers(display, server)) {
      // Not running, or not answering: Xlib's own method, with the
      // locale's compose table (with no method at all a dead key would
      // reach the answer in the locale's encoding, not UTF-8).
      XSetLocaleModifiers("@im=none");
    } else {
      ErrorTrap trap;
      XSelectInput(display, owner, StructureNotifyMask);
      trap.Failed();
      StartHangWatch(owner);
    }
  }
  EnteringToolkit();
  fl_open_display(display);
  LeftToolkit();
}

}  // namespace bq::fltk::x11
