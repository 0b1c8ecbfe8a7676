// The watch thread speaks to the X server through a connection of its own
// made with xcb, which keeps no process-wide state (Xlib's error handlers
// are global, and while the main thread waits inside Xlib it holds Xlib's
// lock). It hears of the form window's destruction, and while a key holds
// the main thread it changes one property of the window; it draws nothing.
#include "backends/fltk/x11_hang_watch.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "backends/fltk/x11_internal.h"
#include "backends/posix/close_signals.h"

namespace bq::fltk::x11 {

namespace {

// How long the main thread may be held inside the toolkit's handling of
// one event, after a close came, before the watch ends the program.
constexpr int kHeldMs = 600;

std::atomic<unsigned> g_event_serial{0};   // the main thread's progress: events, turns
std::atomic<bool> g_in_toolkit{false};     // FLTK has the event, our code has not
std::atomic<bool> g_key_with_toolkit{false};  // a key went to FLTK: the watch follows it
std::atomic<unsigned long> g_window{0};    // the form window to watch, once shown
int g_wake[2] = {-1, -1};                  // tells the thread of g_window, or of a key
bool g_started = false;
const char* g_display_name = nullptr;
Atom g_wm_protocols = None, g_wm_delete_window = None;

void Wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
}

int MarkEvent(void* raw, void*) {
  g_event_serial.fetch_add(1, std::memory_order_relaxed);
  g_in_toolkit.store(true, std::memory_order_release);
  // A key is what FLTK hands the input method, and what a stopped server
  // holds: the watch follows it until the main thread is done with it.
  const auto* event = static_cast<const XEvent*>(raw);
  if (event && (event->type == KeyPress || event->type == KeyRelease) &&
      !g_key_with_toolkit.exchange(true, std::memory_order_acq_rel)) {
    Wake();
  }
  return 0;  // FLTK handles it as ever
}

void ClearMark(void*) { LeftToolkit(); }  // each turn of the loop

// How long after a close the watch looks: the loop ends the program well
// within it unless it is held.
constexpr int kLookMs = 5000;
constexpr int kStepMs = 50;

// Whether the main thread waits in poll(), as Xlib waits for an answer:
// the message loop waits in select() instead, and the answer's write in
// neither. Without /proc (or on a system that names its calls otherwise),
// whether FLTK has the event and our code has not.
bool MainThreadWaitsInXlib() {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(::getpid()));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  char text[32] = {};
  const ssize_t n = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
  if (fd >= 0) ::close(fd);
  if (n <= 0 || text[0] < '0' || text[0] > '9') {
    return g_in_toolkit.load(std::memory_order_acquire);
  }
  const long call = std::strtol(text, nullptr, 10);
#ifdef SYS_poll
  if (call == SYS_poll) return true;
#endif
  return call == SYS_ppoll;
}

// Whether, within kLookMs of a close, the main thread stays in one wait of
// Xlib's for kHeldMs with nothing else done.
bool MainThreadHeld() {
  unsigned serial = 0;
  int held = 0;
  for (int waited = 0; waited < kLookMs; waited += kStepMs) {
    const unsigned now = g_event_serial.load(std::memory_order_relaxed);
    if (now == serial && MainThreadWaitsInXlib()) {
      held += kStepMs;
      if (held >= kHeldMs) return true;
    } else {
      held = 0;
      serial = now;
    }
    ::usleep(kStepMs * 1000);
  }
  return false;
}

// A key with FLTK, followed from the watch: how long the main thread has
// been held in one of Xlib's waits since it last moved on.
class KeyFollow {
 public:
  // Once per step while a key is with FLTK; whether the main thread is held.
  bool Step() {
    const unsigned now = g_event_serial.load(std::memory_order_relaxed);
    if (now != serial_ || !MainThreadWaitsInXlib()) {
      serial_ = now;
      held_ms_ = 0;
    } else {
      held_ms_ += kStepMs;
    }
    if (!g_in_toolkit.load(std::memory_order_acquire)) {
      // Done with it; a key that came meanwhile set the mark again.
      g_key_with_toolkit.store(false, std::memory_order_release);
      if (g_in_toolkit.load(std::memory_order_acquire)) {
        g_key_with_toolkit.store(true, std::memory_order_release);
      }
      held_ms_ = 0;
    }
    return held_ms_ >= kHeldMs;
  }

 private:
  unsigned serial_ = 0;
  int held_ms_ = 0;
};

// The manager's close request is a message only our Xlib connection gets,
// and it waits in Xlib's queue while a key holds the main thread. For that
// long the window stops offering to take it (WM_DELETE_WINDOW goes from its
// WM_PROTOCOLS): the manager then closes the window the way it closes any
// client that takes no such requests, by ending its connection, and the
// program ends with code 0 (Xlib's I/O error). Offered again as soon as the
// main thread moves on.
class DeleteOffer {
 public:
  void Withdraw(xcb_connection_t* connection, xcb_window_t window) {
    if (withdrawn_ || !window || g_wm_protocols == None) return;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, g_wm_protocols, XCB_ATOM_ATOM, 0, 32);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply) return;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = reply->format == 32 ? xcb_get_property_value_length(reply) / 4 : 0;
    offered_.assign(atoms, atoms + count);
    std::free(reply);
    std::vector<xcb_atom_t> kept;
    for (xcb_atom_t atom : offered_) {
      if (atom != g_wm_delete_window) kept.push_back(atom);
    }
    if (kept.size() == offered_.size()) return;  // not offered: nothing to take back
    withdrawn_ = true;
    Set(connection, window, kept);
  }

  void Offer(xcb_connection_t* connection, xcb_window_t window) {
    if (!withdrawn_) return;
    withdrawn_ = false;
    Set(connection, window, offered_);
  }

 private:
  static void Set(xcb_connection_t* connection, xcb_window_t window,
                  const std::vector<xcb_atom_t>& atoms) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, g_wm_protocols, XCB_ATOM_ATOM,
                        32, static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(connection);
  }

  bool withdrawn_ = false;
  std::vector<xcb_atom_t> offered_;
};

[[noreturn]] void EndHeld(bool server_gone) {
  static const char kClosing[] = "Brimquell: the input method server does not answer; closing\n";
  static const char kGone[] =
      "Brimquell: the input method server ended while it held a key; closing\n";
  [[maybe_unused]] const ssize_t n = server_gone ? ::write(2, kGone, sizeof kGone - 1)
                                                 : ::write(2, kClosing, sizeof kClosing - 1);
  ::_exit(0);
}

unsigned long g_server = 0;  // the server's window

void WatchDestroy(xcb_connection_t* connection, xcb_window_t window) {
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
}

void* Watch(void* raw_signals) {
  const int signals = static_cast<int>(reinterpret_cast<long>(raw_signals));
  xcb_connection_t* connection = xcb_connect(g_display_name, nullptr);
  const int x_fd = connection && !xcb_connection_has_error(connection)
                       ? xcb_get_file_descriptor(connection)
                       : -1;
  xcb_window_t watched = 0;
  const auto server = static_cast<xcb_window_t>(g_server);
  if (x_fd >= 0 && server) WatchDestroy(connection, server);
  KeyFollow key;
  DeleteOffer offer;
  for (;;) {
    pollfd fds[3] = {{signals, POLLIN, 0}, {g_wake[0], POLLIN, 0}, {x_fd, POLLIN, 0}};
    const bool following = x_fd >= 0 && g_key_with_toolkit.load(std::memory_order_acquire);
    const int ready = ::poll(fds, x_fd >= 0 ? 3 : 2, following ? kStepMs : -1);
    if (ready < 0) continue;
    if (following && ready == 0) {
      if (key.Step()) {
        offer.Withdraw(connection, watched);
      } else {
        offer.Offer(connection, watched);
      }
      continue;
    }
    bool close = false;
    char buf[64];
    if (fds[0].revents & POLLIN) {
      while (::read(signals, buf, sizeof buf) > 0) {
      }
      close = true;
    }
    if (fds[1].revents & POLLIN) {
      while (::read(g_wake[0], buf, sizeof buf) > 0) {
      }
      const unsigned long window = g_window.load(std::memory_order_acquire);
      if (x_fd >= 0 && window && !watched) {
        watched = static_cast<xcb_window_t>(window);
        WatchDestroy(connection, watched);
      }
    }
    if (x_fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      bool server_gone = false;
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
          const xcb_window_t gone = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
          if (gone == watched) close = true;
          if (gone == server) server_gone = true;
        }
        std::free(event);
      }
      // Gone with a key of ours unanswered: the main thread waits for good.
      if (server_gone && MainThreadHeld()) EndHeld(true);
      if (xcb_connection_has_error(connection)) return nullptr;  // the server went: Xlib's turn
    }
    if (close && MainThreadHeld()) EndHeld(false);
  }
}

}  // namespace

void StartHangWatch(unsigned long server) {
  if (g_started || !g_display) return;
  g_started = true;
  g_server = server;
  const int signals = posix::WatchCloseSignals();
  if (signals < 0 || ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_display_name = DisplayString(g_display);
  // Known to Xlib since the display opened: no round trip. The watch's own
  // connection must not ask Xlib.
  g_wm_protocols = XInternAtom(g_display, "WM_PROTOCOLS", False);
  g_wm_delete_window = XInternAtom(g_display, "WM_DELETE_WINDOW", False);
  Fl::add_system_handler(MarkEvent, nullptr);
  Fl::add_check(ClearMark);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_t thread;
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_create(&thread, &attr, Watch, reinterpret_cast<void*>(static_cast<long>(signals)));
  pthread_attr_destroy(&attr);
}

void WatchWindowForHang(Fl_Window& window) {
  if (!g_started || g_wake[1] < 0 || !window.shown()) return;
  g_window.store(fl_xid(&window), std::memory_order_release);
  Wake();
}

void EnteringToolkit() { MarkEvent(nullptr, nullptr); }

void LeftToolkit() {
  g_event_serial.fetch_add(1, std::memory_order_relaxed);
  g_in_toolkit.store(false, std::memory_order_release);
}

}  // namespace bq::fltk::x11
