// One copy per X display: the running copy owns a selection named after the
// program, the way ICCCM managers own theirs. The server itself answers
// "is there one?", so it holds however the display is named (":0", "unix:0",
// ":0.1"), whatever the environment, and it ends with the connection however
// the process ends. No file is involved.
#pragma once
#include <string>

#include "forms/platform.h"

namespace bq::fltk::x11 {

// Connects to the display and takes the selection `name` under a server grab,
// so that two copies starting together cannot both see it free. The
// connection (an opaque Display*) goes to *connection, to be handed to
// OpenDisplay: the selection lives as long as it does. AlreadyRunning when
// another client owns it; then nothing has been created and the connection is
// closed again. Unavailable with *why set when the guard could not be set up;
// with no display at all, Unavailable and *why empty (the connection step
// reports that).
InstanceGuard ClaimInstanceSelection(const std::string& name, void** connection, std::string* why);

// Once FLTK has the connection: when another client takes the selection
// away (sets its owner to None, or destroys the owner's window), the running
// copy takes it back where it is free again, so that a later copy still
// finds it taken. One that another copy took in between stays that copy's.
void KeepInstanceSelection();

}  // namespace bq::fltk::x11
