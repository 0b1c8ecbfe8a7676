// bq-x-fixture: the X side of the Linux end-to-end tests, in plain Xlib.
//   caller [--geometry WxH+X+Y] [--watch] [--vanish-on-usr1] [--frame-extents L,R,T,B]
//          -- PROGRAM [ARG ...]
//       maps a window, waits until it is the active one (with --frame-extents
//       it then writes those numbers, any 32-bit values, into its own
//       _NET_FRAME_EXTENTS, as a hostile client could), launches PROGRAM with
//       exactly these arguments, waits for it and reports, one line each:
//       "caller 0xID X Y W H" (its outer rectangle), "spawned PID",
//       with --watch "paint-ms N" and "image-states S1,S2,...", maybe "vanished",
//       "exit CODE" (or "signal N"), "active yes|no".
//   window [--geometry WxH+X+Y] TITLE   a plain window that becomes active and stays.
//   clipboard FILE   owns CLIPBOARD and PRIMARY with the bytes of FILE until killed.
//   wm-ready   says "ready" once the window manager answers requests (its
//       start-up is over: a window mapped before that may never be managed).
//   careless destroy|none|owner NAME   destroys the window that owns the
//       selection NAME, or sets its owner to None, as a careless client could;
//       says "owner 0xID" (the owner before, 0x0 for none).
//   odd-owner atoms|utf8-32|nul|mute   owns CLIPBOARD and PRIMARY and answers
//       each request for text with an ATOM list, with UTF8_STRING as 32-bit
//       items, or with text that holds a NUL (TARGETS truly), saying "asked"
//       once the answer is sent; "mute" never answers. Says "ready" first.
//   mute-im NAME   an input method server "NAME" (in XIM_SERVERS, owning
//       @server=NAME) that answers LOCALES and TRANSPORT, saying "asked
//       LOCALES" or "asked", and never the connection; "ready" first.
//   race N -- PROGRAM [ARG ...]
//       forks N children that wait on one pipe and execs PROGRAM in each once
//       the pipe closes, so they all start together; reports "go" at the
//       release and "exit PID CODE MS" (or "signal PID N MS") as each ends, MS
//       counted from the release; exits with the last one's code.
//   signal-after [--after-loader] US -- PROGRAM [ARG ...]
//       execs PROGRAM and sends it SIGTERM US microseconds after the child
//       calls exec, or with --after-loader after the dynamic loader has
//       mapped and bound the libraries (its cache unmapped, just before the
//       first initialiser), spinning, not sleeping, to be on time; reports
//       with --after-loader "loader-us N" (that moment, from the exec call),
//       "started yes|no" (whether its heap had grown as the signal was sent:
//       the loader never grows it, the program's own start does), "sent-us N" (the signal's, from the exec
//       call), then "exit CODE" or "signal N".
#include "x_fixture.h"

#include <X11/Xlib.h>

#include <string>

namespace bq_x_fixture {

Display* dpy = nullptr;

}  // namespace bq_x_fixture

using namespace bq_x_fixture;

namespace {

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Die("usage: bq-x-fixture caller|window|clipboard|race|signal-after|wm-ready|careless|odd-owner|"
        "mute-im ...");
  }
  dpy = XOpenDisplay(nullptr);
  if (!dpy) Die("no X display");
  XSetErrorHandler(IgnoreErrors);
  const std::string mode = argv[1];
  if (mode == "caller") return Caller(argc - 2, argv + 2);
  if (mode == "window") return PlainWindow(argc - 2, argv + 2);
  if (mode == "clipboard") return Clipboard(argc - 2, argv + 2);
  if (mode == "race") return Race(argc - 2, argv + 2);
  if (mode == "signal-after") return SignalAfterExec(argc - 2, argv + 2);
  if (mode == "wm-ready") return WmReady();
  if (mode == "careless") return Careless(argc - 2, argv + 2);
  if (mode == "odd-owner") return OddOwner(argc - 2, argv + 2);
  if (mode == "mute-im") return MuteInputMethod(argc - 2, argv + 2);
  Die("unknown mode " + mode);
}
