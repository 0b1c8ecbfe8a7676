// The input method: compose keys and dead keys by Xlib's own method in the
// program, and the server XMODIFIERS names (ibus, fcitx, uim) when there is
// one. Opened once the window is painted (or at its first key, if sooner),
// in a style that draws nothing of its own (the preedit by callbacks that
// draw nothing, else no preedit; no status), so no font set is built for it.
//
// Xlib speaks to a server synchronously and without a time limit: its
// opening, each key it filters in the server's synchronous mode, each focus
// change wait for the server's answer. So none of that happens on the
// program's connection: a thread of its own, on a connection of its own,
// opens the server's method and filters the keys the window forwards to it,
// and the window gets back what each key typed. A server that does not
// answer in time (stopped, or one that answers the locale question and never
// the connection) is given up with one line on stderr: the keys it held, and
// all that follow, go to Xlib's own method, and the window never waits.
#pragma once
// The widget layer first (through the state): X's macros would spoil its names.
#include "backends/x11/x11_state.h"

#include <X11/Xlib.h>

#include <deque>
#include <memory>
#include <string>

namespace bq::x11 {

// What a key typed: its keysym and the text it makes (UTF-8; empty for none).
struct KeyInput {
  KeySym keysym = NoSymbol;
  std::string text;
};

class InputMethod final : public Service {
 public:
  explicit InputMethod(State& state);
  ~InputMethod() override;

  // The form's window, whose keys the method is for: from its first paint,
  // before the method is open.
  void Expect(Window window) { window_ = window; }
  // Opens the method for the form's `window`; once, later calls do nothing.
  void Open(Window window);
  // Every event: the keys of the window go to the method first.
  bool TakeEvent(XEvent& event) override;
  // What `event`, a key the window hands a widget, typed.
  KeyInput Lookup(XKeyEvent& event);

  struct Link;  // what the window and the server's thread share

 private:
  // An event of the window's that waits for the keys before it.
  struct Pending {
    enum State {
      kHeld,  // a key waiting for the server's method to open
      kSent,  // a key with the server, since sent_ms
      kHere,  // to be handled here once all before it are
    };
    unsigned long serial;
    XEvent event;
    State state;
    long sent_ms;
  };
  // The form window took the keyboard focus, or lost it.
  void Focus(bool in);
  void StartServer();
  void Drain();
  void Watch();
  void GiveUp();
  void Deliver(XEvent event, const KeyInput* input);
  // Types `event` by Xlib's own method.
  void TypeHere(XEvent event);
  // Handles here what waits at the front of the queue.
  void Flush();

  State& state_;
  Window window_ = None;
  bool opened_ = false, focused_ = false;
  XIM local_im_ = nullptr;
  XIC local_ic_ = nullptr;
  std::shared_ptr<Link> link_;  // null without a server, or once given up
  bool server_ready_ = false;
  long opening_since_ = -1;      // the server's opening under way since (ms), -1 for none
  std::deque<Pending> pending_;  // keys with the server, or held for it, oldest first
  unsigned long next_serial_ = 1;
  Loop::TimerId watch_ = 0;
  const KeyInput* delivering_ = nullptr;
};

// What the key typed, by the input method when there is one.
KeyInput LookupKey(State& state, XKeyEvent& event);

}  // namespace bq::x11
