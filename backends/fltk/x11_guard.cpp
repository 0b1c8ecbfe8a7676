// The instance selection. The check and the claim happen under XGrabServer:
// no other client's request runs between them. A second copy makes one round
// trip under the grab and closes its connection; it creates nothing.
#include "backends/fltk/x11_guard.h"

#include <FL/Fl.H>
#include <X11/Xlib.h>

#include "backends/fltk/x11_display.h"

namespace bq::fltk::x11 {

namespace {

Display* g_guard_display = nullptr;
Atom g_selection = None;
Window g_owner = None;

// Under the grab: no other client's request runs between the look and the claim.
bool Claim(Display* display) {
  XGrabServer(display);
  if (XGetSelectionOwner(display, g_selection) != None) {
    XUngrabServer(display);
    return false;
  }
  // The owner: an input-only window nobody sees, alive as long as our
  // connection; its end (another client destroying it) is reported to us.
  if (g_owner == None) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = StructureNotifyMask;
    g_owner = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                            CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  }
  XSetSelectionOwner(display, g_selection, g_owner, CurrentTime);
  const bool owned = XGetSelectionOwner(display, g_selection) == g_owner;
  XUngrabServer(display);
  XFlush(display);
  return owned;
}

int OnGuardEvent(void* raw, void*) {
  const XEvent* event = static_cast<const XEvent*>(raw);
  const bool cleared = event->type == SelectionClear &&
                       event->xselectionclear.selection == g_selection &&
                       event->xselectionclear.window == g_owner;
  const bool destroyed = event->type == DestroyNotify &&
                         event->xdestroywindow.window == g_owner && g_owner != None;
  if (!cleared && !destroyed) return 0;
  // After a SelectionClear the owner window is still ours and owns it again.
  if (destroyed) g_owner = None;
  Claim(g_guard_display);
  return 1;
}

}  // namespace

void KeepInstanceSelection() {
  if (g_guard_display && g_selection != None) Fl::add_system_handler(OnGuardEvent, nullptr);
}

InstanceGuard ClaimInstanceSelection(const std::string& name, void** connection, std::string* why) {
  *connection = nullptr;
  // The first call to Xlib: fontconfig's start-up thread reads Xlib's
  // locale tables beside the main thread (libX11 1.8 and later do this by
  // themselves; earlier ones need it asked).
  XInitThreads();
  Display* display = XOpenDisplay(nullptr);
  if (!display) return InstanceGuard::Unavailable;
  InstallErrorHandlers();
  *connection = display;
  const Atom selection = XInternAtom(display, name.c_str(), False);
  if (selection == None) {
    *why = "cannot name the one-copy selection on the display";
    return InstanceGuard::Unavailable;
  }
  g_guard_display = display;
  g_selection = selection;
  if (!Claim(display)) {
    if (g_owner == None) {
      // Another client owns it: another copy runs.
      XCloseDisplay(display);
      *connection = nullptr;
      g_guard_display = nullptr;
      return InstanceGuard::AlreadyRunning;
    }
    *why = "cannot take the one-copy selection on the display";
    return InstanceGuard::Unavailable;
  }
  return InstanceGuard::Acquired;
}

}  // namespace bq::fltk::x11
