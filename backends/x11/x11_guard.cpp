// The check and the claim happen under XGrabServer: no other client's request
// runs between them. A second copy makes one round trip under the grab and
// closes its connection; it creates nothing.
#include "backends/x11/x11_guard.h"

namespace bq::x11 {

bool Guard::Take() {
  XGrabServer(display_);
  if (XGetSelectionOwner(display_, selection_) != None) {
    XUngrabServer(display_);
    return false;
  }
  // The owner: an input-only window nobody sees, alive as long as our
  // connection; its end (another client destroying it) is reported to us.
  if (owner_ == None) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = StructureNotifyMask;
    owner_ = XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, 0, InputOnly,
                           CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  }
  XSetSelectionOwner(display_, selection_, owner_, CurrentTime);
  const bool owned = XGetSelectionOwner(display_, selection_) == owner_;
  XUngrabServer(display_);
  XFlush(display_);
  return owned;
}

bool Guard::TakeEvent(XEvent& event) {
  if (owner_ == None && selection_ == None) return false;
  const bool cleared = event.type == SelectionClear &&
                       event.xselectionclear.selection == selection_ &&
                       event.xselectionclear.window == owner_;
  const bool destroyed = event.type == DestroyNotify && owner_ != None &&
                         event.xdestroywindow.window == owner_;
  if (!cleared && !destroyed) return false;
  // After a SelectionClear the owner window is still ours and owns it again.
  if (destroyed) owner_ = None;
  Take();
  return true;
}

InstanceGuard Guard::Claim(const std::string& name, Display** connection, std::string* why) {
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
  display_ = display;
  selection_ = selection;
  if (!Take()) {
    if (owner_ == None) {
      // Another client owns it: another copy runs.
      XCloseDisplay(display);
      *connection = nullptr;
      display_ = nullptr;
      selection_ = None;
      return InstanceGuard::AlreadyRunning;
    }
    *why = "cannot take the one-copy selection on the display";
    return InstanceGuard::Unavailable;
  }
  return InstanceGuard::Acquired;
}

}  // namespace bq::x11
