// The instance selection. The check and the claim happen under XGrabServer:
// no other client's request runs between them. A second copy makes one round
// trip under the grab and closes its connection; it creates nothing.
#include "backends/fltk/x11_guard.h"

#include <X11/Xlib.h>

#include "backends/fltk/x11_display.h"

namespace bq::fltk::x11 {

InstanceGuard ClaimInstanceSelection(const std::string& name, void** connection, std::string* why) {
  *connection = nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return InstanceGuard::Unavailable;
  InstallErrorHandlers();
  *connection = display;
  const Atom selection = XInternAtom(display, name.c_str(), False);
  if (selection == None) {
    *why = "cannot name the one-copy selection on the display";
    return InstanceGuard::Unavailable;
  }
  XGrabServer(display);
  if (XGetSelectionOwner(display, selection) != None) {
    XUngrabServer(display);
    XCloseDisplay(display);
    *connection = nullptr;
    return InstanceGuard::AlreadyRunning;
  }
  // The owner: an input-only window nobody sees, alive as long as our connection.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window owner = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0,
                                     InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
  XSetSelectionOwner(display, selection, owner, CurrentTime);
  const bool owned = XGetSelectionOwner(display, selection) == owner;
  XUngrabServer(display);
  XFlush(display);
  if (!owned) {
    *why = "cannot take the one-copy selection on the display";
    return InstanceGuard::Unavailable;
  }
  return InstanceGuard::Acquired;
}

}  // namespace bq::fltk::x11
