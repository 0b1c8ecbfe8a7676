// One copy per X display: the running copy owns a selection named after the
// program, the way ICCCM managers own theirs. The server itself answers
// "is there one?", so it holds however the display is named (":0", "unix:0",
// ":0.1"), whatever the environment, and it ends with the connection however
// the process ends. No file is involved.
#pragma once
// The widget layer first: X's macros (None, Bool) would spoil its names.
#include "forms/forms.h"

#include <X11/Xlib.h>

#include <string>

#include "backends/x11/x11_state.h"
#include "forms/platform.h"

namespace bq::x11 {

class Guard : public Service {
 public:
  // Connects to the display and takes the selection `name` under a server
  // grab, so that two copies starting together cannot both see it free. The
  // connection goes to *connection, for Connect: the selection lives as long
  // as it does. AlreadyRunning when another client owns it; then nothing has
  // been created and the connection is closed again. Unavailable with *why
  // set when the guard could not be set up; with no display at all,
  // Unavailable and *why empty (the connection step reports that).
  InstanceGuard Claim(const std::string& name, Display** connection, std::string* why);

  // When another client takes the selection away (sets its owner to None, or
  // destroys the owner's window), the running copy takes it back where it is
  // free again, so that a later copy still finds it taken. One that another
  // copy took in between stays that copy's.
  bool TakeEvent(XEvent& event) override;

 private:
  bool Take();

  Display* display_ = nullptr;
  Atom selection_ = None;
  Window owner_ = None;
};

}  // namespace bq::x11
