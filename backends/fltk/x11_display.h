// The program's X connection, which FLTK shares: opening it (with the
// locale, the compose cache and the atoms), the error handlers, handing it to
// FLTK, and the watch for windows another client destroys. No X type leaves
// it; x11_desktop.h and x11_window.h are the other services on it.
#pragma once
#include <string>

class Fl_Window;

namespace bq::fltk::x11 {

// Takes `connection` (an opaque Display*, from the instance guard), or opens
// the display named by DISPLAY when it is null; false (with *error set) when
// there is none. Installs the error handlers.
bool OpenDisplay(void* connection, std::string* error);
// Interns the atoms the program and FLTK use, in one request; before any
// other call on the display.
void InternAtoms();
// Our handlers: a non-fatal error is logged once on stderr and ignored; a lost
// connection ends the program with code 0.
void InstallErrorHandlers();
// Hands the display to FLTK, which then interns its atoms, opens the input
// method (x11_input_method.h) and asks for the extensions (a few
// milliseconds). Called before the
// first FLTK call that needs the display, not by OpenDisplay, so that the
// form (and its timer) need not wait for it. Once; later calls do nothing.
void OpenToolkit();
// What OpenToolkit would read from disk, read ahead on fontconfig's start-up
// thread while the main thread is busy with the display: Xlib's tables for
// the user's locale (about 1 ms; Xlib keeps them under a lock of its own)
// and the RandR library FLTK 1.3 loads to follow screen changes (0.5 ms;
// found loaded then). Safe beside the main thread's Xlib calls.
void ReadAheadForToolkit();
// Calls `on_destroyed` when another client destroys one of our top-level
// windows (xdotool windowclose): FLTK would go on as if it were still there.
void WatchForDestroyedWindows(void (*on_destroyed)(Fl_Window& window));
std::string DisplayName();
// Sends everything still buffered and waits until the server has done it.
void Sync();

}  // namespace bq::fltk::x11
