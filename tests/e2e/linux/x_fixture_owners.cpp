// The X fixture's owners that misbehave: a clipboard owner whose answers are
// not text of the type asked for (or that never answers), and an input method
// server that answers the locale question and never the connection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "x_fixture.h"

namespace bq_x_fixture {

namespace {

void Reply(const XSelectionRequestEvent& rq, Atom property) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = rq.requestor;
  reply.selection = rq.selection;
  reply.target = rq.target;
  reply.time = rq.time;
  reply.property = property;
  XSendEvent(dpy, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
  // Handled by the server before the line goes out: a key sent after it
  // reaches the requestor after the answer.
  XSync(dpy, False);
}

}  // namespace

int OddOwner(int argc, char** argv) {
  if (argc < 1) Die("odd-owner needs atoms|utf8-32|nul|mute");
  const std::string mode = argv[0];
  const Window w = XCreateSimpleWindow(dpy, Root(), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = AtomOf("CLIPBOARD"), targets = AtomOf("TARGETS"),
             utf8 = AtomOf("UTF8_STRING");
  XSetSelectionOwner(dpy, clipboard, w, CurrentTime);
  XSetSelectionOwner(dpy, XA_PRIMARY, w, CurrentTime);
  if (XGetSelectionOwner(dpy, clipboard) != w) Die("cannot own the clipboard");
  Say("ready");
  if (mode == "mute") {
    for (;;) pause();  // owns, and never reads a request
  }
  for (XEvent e;;) {
    XNextEvent(dpy, &e);
    if (e.type == SelectionClear) return 0;
    if (e.type != SelectionRequest) continue;
    const XSelectionRequestEvent& rq = e.xselectionrequest;
    const Atom property = rq.property ? rq.property : rq.target;
    const Atom list[] = {targets, utf8, XA_STRING};
    if (rq.target == targets || mode == "atoms") {
      // "atoms": an ATOM list whatever was asked, as a confused owner sends.
      XChangeProperty(dpy, rq.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list), 3);
    } else if (mode == "utf8-32") {
      // Text as 32-bit items: Xlib hands them over as longs.
      const long items[] = {0x64636261, 0x68676665};  // "abcdefgh"
      XChangeProperty(dpy, rq.requestor, property, utf8, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(items), 2);
    } else if (mode == "nul") {
      static const char kText[] =
          "12\0"
          "34";
      XChangeProperty(dpy, rq.requestor, property, rq.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(kText), sizeof kText - 1);
    } else {
      Die("odd-owner: unknown mode " + mode);
    }
    Reply(rq, property);
    Say("asked");
  }
}

// Lists itself in XIM_SERVERS and owns "@server=NAME" as an input method
// server does, answers the LOCALES and TRANSPORT questions Xlib asks first,
// and then never answers the connection Xlib opens by a client message.
int MuteInputMethod(int argc, char** argv) {
  if (argc < 1) Die("mute-im needs a server name");
  const Window w = XCreateSimpleWindow(dpy, Root(), 0, 0, 1, 1, 0, 0, 0);
  const Atom server = AtomOf(("@server=" + std::string(argv[0])).c_str());
  const Atom locales = AtomOf("LOCALES"), transport = AtomOf("TRANSPORT");
  XSetSelectionOwner(dpy, server, w, CurrentTime);
  if (XGetSelectionOwner(dpy, server) != w) Die("cannot own the server's selection");
  XChangeProperty(dpy, Root(), AtomOf("XIM_SERVERS"), XA_ATOM, 32, PropModePrepend,
                  reinterpret_cast<const unsigned char*>(&server), 1);
  XSync(dpy, False);
  Say("ready");
  for (XEvent e;;) {
    XNextEvent(dpy, &e);
    if (e.type != SelectionRequest) continue;  // the client messages go unanswered
    const XSelectionRequestEvent& rq = e.xselectionrequest;
    const Atom property = rq.property ? rq.property : rq.target;
    const char* text = rq.target == locales     ? "@locale=C,POSIX,C.UTF-8,en_US.UTF-8,en_US"
                       : rq.target == transport ? "@transport=X/"
                                                : nullptr;
    if (text) {
      XChangeProperty(dpy, rq.requestor, property, rq.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text),
                      static_cast<int>(std::strlen(text)));
    }
    Reply(rq, text ? property : None);
    Say(rq.target == locales ? "asked LOCALES" : "asked");
  }
}

}  // namespace bq_x_fixture
