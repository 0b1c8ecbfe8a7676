// Xlib waits for an input method server's answer to each key it filters,
// with no time limit: a server that stops (SIGSTOP, a hang) while the user
// types holds the main thread inside FLTK's event handling, where neither a
// close signal nor a destroyed window is ever seen. A thread of its own
// watches for those while a server is in use, and when one comes while the
// main thread has been held for a moment in one of Xlib's waits (poll, where
// the loop waits in select) with no event or turn of the loop done, ends the
// program with code 0 and one line: the one-copy guard goes with the
// connection. The manager's close request, which only the held connection
// receives, is let through another way: while a key holds the main thread,
// the window stops offering WM_DELETE_WINDOW, and the manager ends the
// connection instead. Anywhere else (our own handlers, the answer's write)
// the close is the message loop's, as always.
#pragma once

class Fl_Window;

namespace bq::fltk::x11 {

// Begins the watch; once, when the input method is a server's, whose
// window (its selection's owner) is `server`. A server that ends while the
// main thread is held waiting for its answer (a key was on its way to it as
// it died) never answers: that ends the program too, as a close would.
void StartHangWatch(unsigned long server);
// The form's window, once shown: its destruction by another client is
// watched too.
void WatchWindowForHang(Fl_Window& window);
// FLTK is about to talk to the input method outside an event (its opening
// in fl_open_display).
void EnteringToolkit();
// Our own code has the event now (FLTK has handed it to our window):
// whatever it does next, it is not held by the input method.
void LeftToolkit();

}  // namespace bq::fltk::x11
