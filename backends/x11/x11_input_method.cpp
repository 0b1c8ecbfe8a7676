// Two methods, one on each connection. Xlib's own (compose and dead keys by
// the locale's table, in the program) is opened on the window's connection
// and always ready; the server's lives on the thread below with its
// connection. While the server's method is open, the window's keys are
// copied to the thread in order, and each comes back either as what it typed
// (Xlib hands back what the server did not use, and the server's commits, as
// key events of the thread's connection) or as taken by the server. A key
// the server has not answered within kKeyMs makes the window give the
// server up and type the keys it held by Xlib's own method.
//
// The thread blocks the close signals (they are the loop's) and shares with
// the window only Link: two queues under a mutex, a pipe each way, and the
// flag that tells it it was given up. A given-up thread may stay held in
// Xlib for good; it touches nothing of the window's, and the process ends
// without waiting for it.
#include "backends/x11/x11_input_method.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "backends/x11/x11_widget.h"
#include "text/utf8.h"

namespace bq::x11 {

namespace {

// How long the server may take over one key, and over its opening, before
// it is given up.
constexpr long kKeyMs = 1500;
constexpr long kOpenMs = 2000;
constexpr std::size_t kThreadStack = 512u << 10;
// The styles that need no font set, in the order they are taken: the
// preedit by callbacks that draw nothing (a server's own preedit window
// needs a font set on its side, which an X server without the misc fonts
// cannot give: uim-xim then stops answering), else no preedit at all. The
// text being composed shows once it is committed.
constexpr XIMStyle kStyles[] = {XIMPreeditCallbacks | XIMStatusNothing,
                                XIMPreeditNothing | XIMStatusNothing};

Bool PreeditStart(XIC, XPointer, XPointer) { return -1; }  // no limit to its length
Bool PreeditIgnored(XIC, XPointer, XPointer) { return True; }

// The server XMODIFIERS names ("@im=NAME"); empty for none, or Xlib's own.
std::string ServerName() {
  const char* modifiers = std::getenv("XMODIFIERS");
  const char* im = modifiers ? std::strstr(modifiers, "@im=") : nullptr;
  if (!im) return {};
  im += 4;
  std::string name(im, std::strcspn(im, "@"));
  if (name == "none" || name == "local") return {};
  return name;
}

// Xutf8LookupString, with room for a commit of any length.
KeyInput LookUp(XIC ic, XKeyEvent& event) {
  KeyInput input;
  std::vector<char> buffer(64);
  Status status = XLookupNone;
  int n = Xutf8LookupString(ic, &event, buffer.data(), static_cast<int>(buffer.size()),
                            &input.keysym, &status);
  if (status == XBufferOverflow) {
    buffer.resize(static_cast<std::size_t>(n) + 1);
    n = Xutf8LookupString(ic, &event, buffer.data(), static_cast<int>(buffer.size()), &input.keysym,
                          &status);
  }
  if (status != XLookupKeySym && status != XLookupBoth) input.keysym = NoSymbol;
  if ((status == XLookupChars || status == XLookupBoth) && n > 0)
    input.text.assign(buffer.data(), n);
  return input;
}

XIC MakeContext(XIM im, Window window) {
  XIMStyles* styles = nullptr;
  XIMStyle style = 0;
  if (!XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) && styles) {
    for (const XIMStyle wanted : kStyles) {
      for (unsigned short i = 0; i < styles->count_styles && !style; ++i) {
        if (styles->supported_styles[i] == wanted) style = wanted;
      }
    }
    XFree(styles);
  }
  if (!style) return nullptr;
  if (!(style & XIMPreeditCallbacks)) {
    return XCreateIC(im, XNInputStyle, style, XNClientWindow, window, XNFocusWindow, window,
                     nullptr);
  }
  // Xlib copies the callbacks when the context is made.
  XICCallback start{nullptr, &PreeditStart};
  XICCallback ignored{nullptr, &PreeditIgnored};
  XVaNestedList preedit = XVaCreateNestedList(
      0, XNPreeditStartCallback, &start, XNPreeditDoneCallback, &ignored, XNPreeditDrawCallback,
      &ignored, XNPreeditCaretCallback, &ignored, nullptr);
  XIC ic = XCreateIC(im, XNInputStyle, style, XNClientWindow, window, XNFocusWindow, window,
                     XNPreeditAttributes, preedit, nullptr);
  XFree(preedit);
  return ic;
}

}  // namespace

// --- what the window and the server's thread share

struct InputMethod::Link {
  enum Kind {
    kOpening,   // the thread is opening the server's method
    kReady,     // open: keys may come
    kGone,      // no server's method (none yet, or it ended): keys stay with the window
    kTaken,     // the key `serial` is done with: the server took it
    kTyped,     // a key the server left, or its commit (serial 0), with what it typed
    kReturned,  // the key `serial` could not be given to a method: the window types it
  };
  struct Result {
    Kind kind = kGone;
    unsigned long serial = 0;
    XKeyEvent key{};
    KeyInput input;
  };
  struct Message {
    bool focus = false;  // else a key
    bool in = false;
    unsigned long serial = 0;
    XEvent event{};
  };

  std::string display_name;
  Window window = None;
  int to_thread[2] = {-1, -1}, to_window[2] = {-1, -1};
  std::atomic<bool> given_up{false};
  std::mutex mutex;
  std::deque<Message> messages;
  std::vector<Result> results;

  void Post(Result result) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      results.push_back(std::move(result));
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(to_window[1], &byte, 1);
  }
  void Post(Kind kind, unsigned long serial = 0) {
    Result result;
    result.kind = kind;
    result.serial = serial;
    Post(std::move(result));
  }
  void SendFocus(bool in) {
    Message message;
    message.focus = true;
    message.in = in;
    Send(message);
  }
  void SendKey(unsigned long serial, const XEvent& event) {
    Message message;
    message.serial = serial;
    message.event = event;
    Send(message);
  }
  void Send(const Message& message) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(message);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(to_thread[1], &byte, 1);
  }
};

namespace {

using Link = InputMethod::Link;

// The thread's side: the server's method on the thread's own connection.
class ServerSide {
 public:
  explicit ServerSide(std::shared_ptr<Link> link) : link_(std::move(link)) {}

  void Run() {
    display_ = XOpenDisplay(link_->display_name.c_str());
    if (!display_) return link_->Post(Link::kGone);
    TryOpen();
    while (!link_->given_up.load(std::memory_order_acquire)) {
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {link_->to_thread[0], POLLIN, 0}};
      if (XPending(display_) == 0 && ::poll(fds, 2, -1) < 0) continue;
      char bytes[64];
      while (::read(link_->to_thread[0], bytes, sizeof bytes) > 0) {
      }
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (XFilterEvent(&event, None)) continue;
        if (event.type == KeyPress && ic_) Typed(0, event.xkey);
      }
      for (;;) {
        Link::Message message;
        {
          std::lock_guard<std::mutex> lock(link_->mutex);
          if (link_->messages.empty()) break;
          message = link_->messages.front();
          link_->messages.pop_front();
        }
        Handle(message);
        if (link_->given_up.load(std::memory_order_acquire)) return;
      }
    }
    // Given up: the connection is left as it is (closing it would speak to
    // the server again); it goes with the process.
  }

 private:
  void Handle(Link::Message& message) {
    if (message.focus) {
      focused_ = message.in;
      if (ic_) message.in ? XSetICFocus(ic_) : XUnsetICFocus(ic_);
      return;
    }
    if (!ic_) return link_->Post(Link::kReturned, message.serial);
    XEvent& event = message.event;
    event.xany.display = display_;
    if (XFilterEvent(&event, None)) {
      // What the server sent back while Xlib waited for its answer (a
      // commit, or the key it did not use) is the key's: said before it is done.
      TypeQueued();
      return link_->Post(Link::kTaken, message.serial);
    }
    if (event.type != KeyPress) return link_->Post(Link::kTaken, message.serial);
    Typed(message.serial, event.xkey);
  }

  void TypeQueued() {
    while (XQLength(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (XFilterEvent(&event, None)) continue;
      if (event.type == KeyPress && ic_) Typed(0, event.xkey);
    }
  }

  void Typed(unsigned long serial, XKeyEvent& key) {
    Link::Result result{Link::kTyped, serial, key, LookUp(ic_, key)};
    link_->Post(std::move(result));
  }

  void TryOpen() {
    link_->Post(Link::kOpening);
    XIM im = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (link_->given_up.load(std::memory_order_acquire)) return;
    XIC ic = im ? MakeContext(im, link_->window) : nullptr;
    if (im && !ic) XCloseIM(im);
    if (!ic) {
      // Not there (yet): Xlib calls back once a server of this name starts.
      if (!waiting_) {
        waiting_ = XRegisterIMInstantiateCallback(display_, nullptr, nullptr, nullptr,
                                                  &ServerSide::Instantiated,
                                                  reinterpret_cast<XPointer>(this));
      }
      return link_->Post(Link::kGone);
    }
    if (waiting_) {
      XUnregisterIMInstantiateCallback(display_, nullptr, nullptr, nullptr,
                                       &ServerSide::Instantiated, reinterpret_cast<XPointer>(this));
      waiting_ = false;
    }
    XIMCallback destroyed{reinterpret_cast<XPointer>(this), &ServerSide::Destroyed};
    XSetIMValues(im, XNDestroyCallback, &destroyed, nullptr);
    ic_ = ic;
    if (focused_) XSetICFocus(ic_);
    link_->Post(Link::kReady);
  }

  static void Instantiated(Display*, XPointer self, XPointer) {
    reinterpret_cast<ServerSide*>(self)->TryOpen();
  }

  // The server ended: its method and context are gone with it.
  static void Destroyed(XIM, XPointer self, XPointer) {
    auto* side = reinterpret_cast<ServerSide*>(self);
    side->ic_ = nullptr;
    side->waiting_ = XRegisterIMInstantiateCallback(side->display_, nullptr, nullptr, nullptr,
                                                    &ServerSide::Instantiated, self);
    side->link_->Post(Link::kGone);
  }

  std::shared_ptr<Link> link_;
  Display* display_ = nullptr;
  XIC ic_ = nullptr;
  bool focused_ = false, waiting_ = false;
};

void* RunServerSide(void* raw) {
  std::unique_ptr<std::shared_ptr<Link>> link(static_cast<std::shared_ptr<Link>*>(raw));
  ServerSide side(*link);
  side.Run();
  return nullptr;
}

}  // namespace

// --- the window's side

InputMethod::InputMethod(State& state) : state_(state) {}

InputMethod::~InputMethod() {
  if (link_) link_->given_up.store(true, std::memory_order_release);
  state_.loop.Cancel(watch_);
  if (local_ic_) XDestroyIC(local_ic_);
  if (local_im_) XCloseIM(local_im_);
}

void InputMethod::Open(Window window) {
  if (opened_ || !state_.WindowFor(window)) return;  // not ours, or gone
  opened_ = true;
  window_ = window;
  // Xlib's own method never asks a server: ready at once, and the one the
  // keys go to whenever no server's method is.
  XSetLocaleModifiers("@im=none");
  local_im_ = XOpenIM(state_.display, nullptr, nullptr, nullptr);
  if (local_im_) {
    local_ic_ = MakeContext(local_im_, window_);
    if (local_ic_ && focused_) XSetICFocus(local_ic_);
  }
  // The modifiers as XMODIFIERS has them, for the thread's opening and any
  // later one: set here, before the thread exists, and never again.
  XSetLocaleModifiers("");
  if (!ServerName().empty()) StartServer();
}

void InputMethod::StartServer() {
  auto link = std::make_shared<Link>();
  link->display_name = DisplayString(state_.display);
  link->window = window_;
  if (::pipe2(link->to_thread, O_CLOEXEC | O_NONBLOCK) != 0) return;
  if (::pipe2(link->to_window, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(link->to_thread[0]);
    ::close(link->to_thread[1]);
    return;
  }
  // Begun with the close signals blocked, which it keeps: they are the loop's.
  sigset_t close_signals, before;
  sigemptyset(&close_signals);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&close_signals, sig);
  pthread_sigmask(SIG_BLOCK, &close_signals, &before);
  bool started = false;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    auto* handed = new std::shared_ptr<Link>(link);
    pthread_t thread;
    started = pthread_attr_setstacksize(&attr, kThreadStack) == 0 &&
              pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
              pthread_create(&thread, &attr, RunServerSide, handed) == 0;
    if (!started) delete handed;
    pthread_attr_destroy(&attr);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // The pipes stay open for the process's life: a thread held in Xlib may
  // still write to them after the window has given it up.
  if (!started) return;
  link_ = link;
  opening_since_ = NowMs();
  if (focused_) link_->SendFocus(true);
  const int results = link->to_window[0];
  state_.loop.Watch(results, [this, results] {
    char bytes[64];
    while (::read(results, bytes, sizeof bytes) > 0) {
    }
    Drain();
  });
  Watch();
}

void InputMethod::Focus(bool in) {
  focused_ = in;
  if (link_) link_->SendFocus(in);
  if (local_ic_) in ? XSetICFocus(local_ic_) : XUnsetICFocus(local_ic_);
}

bool InputMethod::TakeEvent(XEvent& event) {
  const bool key = event.type == KeyPress || event.type == KeyRelease;
  if (key && !opened_ && window_ && event.xkey.window == window_) Open(window_);
  // The method follows the form window's keyboard focus (known before the
  // method opens, which then takes it over).
  const bool form =
      window_ ? event.xany.window == window_ : state_.WindowFor(event.xany.window) != nullptr;
  if ((event.type == FocusIn || event.type == FocusOut) && form &&
      event.xfocus.detail != NotifyPointer) {
    Focus(event.type == FocusIn);
    return false;  // the window's too
  }
  const bool ours = event.xany.window == window_;
  // While the server's method opens, the keys wait for it (for kOpenMs at
  // most): the first ones typed may be the ones it converts.
  if (key && ours && link_ && (server_ready_ || opening_since_ >= 0)) {
    pending_.push_back(
        {next_serial_, event, server_ready_ ? Pending::kSent : Pending::kHeld, NowMs()});
    if (server_ready_) link_->SendKey(next_serial_, event);
    ++next_serial_;
    Watch();
    return true;
  }
  // The pointer's events wait behind the keys before them: a click on the
  // confirm button must not overtake the last keys of the answer.
  const bool pointer =
      event.type == ButtonPress || event.type == ButtonRelease || event.type == MotionNotify;
  if (pointer && ours && !pending_.empty()) {
    pending_.push_back({next_serial_++, event, Pending::kHere, NowMs()});
    return true;
  }
  return local_ic_ && XFilterEvent(&event, None);
}

void InputMethod::TypeHere(XEvent event) {
  event.xany.display = state_.display;
  if (event.type != KeyPress && event.type != KeyRelease) return Deliver(event, nullptr);
  if (local_ic_ && XFilterEvent(&event, None)) return;
  if (event.type == KeyPress) Deliver(event, nullptr);
}

void InputMethod::Flush() {
  while (!pending_.empty() && pending_.front().state == Pending::kHere) {
    const XEvent event = pending_.front().event;
    pending_.pop_front();
    TypeHere(event);
  }
}

KeyInput InputMethod::Lookup(XKeyEvent& event) {
  if (delivering_) return *delivering_;
  if (local_ic_) return LookUp(local_ic_, event);
  KeyInput input;
  char buffer[32];
  const int n = XLookupString(&event, buffer, sizeof buffer, &input.keysym, nullptr);
  input.text = utf8::FromLatin1(std::string_view(buffer, static_cast<std::size_t>(n)));
  return input;
}

void InputMethod::Deliver(XEvent event, const KeyInput* input) {
  TopLevel* window = state_.WindowFor(window_);
  if (!window) return;
  event.xany.display = state_.display;
  delivering_ = input;
  window->HandleEvent(event);
  delivering_ = nullptr;
}

void InputMethod::Drain() {
  if (!link_) return;  // given up: whatever the thread still says is not heard
  std::vector<Link::Result> results;
  {
    std::lock_guard<std::mutex> lock(link_->mutex);
    results.swap(link_->results);
  }
  const auto find = [this](unsigned long serial) {
    return std::find_if(pending_.begin(), pending_.end(),
                        [serial](const Pending& p) { return p.serial == serial; });
  };
  for (Link::Result& result : results) {
    switch (result.kind) {
      case Link::kOpening:
        opening_since_ = NowMs();
        break;
      case Link::kReady:
        opening_since_ = -1;
        server_ready_ = true;
        for (Pending& p : pending_) {
          if (p.state != Pending::kHeld) continue;
          p.state = Pending::kSent;
          p.sent_ms = NowMs();
          link_->SendKey(p.serial, p.event);
        }
        break;
      case Link::kGone:
        // What waited for the opening is typed here; what the thread has
        // comes back from it.
        opening_since_ = -1;
        server_ready_ = false;
        for (Pending& p : pending_) {
          if (p.state == Pending::kHeld) p.state = Pending::kHere;
        }
        break;
      case Link::kTaken:
        if (auto it = find(result.serial); it != pending_.end()) pending_.erase(it);
        break;
      case Link::kReturned:
        if (auto it = find(result.serial); it != pending_.end()) it->state = Pending::kHere;
        break;
      case Link::kTyped: {
        if (result.serial) {
          if (auto it = find(result.serial); it != pending_.end()) pending_.erase(it);
        }
        XEvent event{};
        event.xkey = result.key;
        event.xkey.window = window_;
        Deliver(event, &result.input);
        break;
      }
    }
    Flush();
    if (!link_) return;  // the key's handling ended it all
  }
  Watch();
}

void InputMethod::Watch() {
  state_.loop.Cancel(watch_);
  watch_ = 0;
  if (!link_) return;
  // The oldest key with the server is the one whose time runs out first.
  long due = -1;
  for (const Pending& p : pending_) {
    if (p.state != Pending::kSent) continue;
    due = p.sent_ms + kKeyMs;
    break;
  }
  if (opening_since_ >= 0) {
    const long open_due = opening_since_ + kOpenMs;
    due = due < 0 ? open_due : std::min(due, open_due);
  }
  if (due < 0) return;
  watch_ = state_.loop.After(due - NowMs(), [this] {
    watch_ = 0;
    GiveUp();
  });
}

void InputMethod::GiveUp() {
  std::fputs("Brimquell: the input method server does not answer; typing goes on without it\n",
             stderr);
  link_->given_up.store(true, std::memory_order_release);
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(link_->to_thread[1], &byte, 1);
  link_ = nullptr;
  server_ready_ = false;
  opening_since_ = -1;
  // What the server held, typed by Xlib's own method, in order.
  for (Pending& p : pending_) p.state = Pending::kHere;
  Flush();
}

KeyInput LookupKey(State& state, XKeyEvent& event) {
  if (auto* method = dynamic_cast<InputMethod*>(state.input_method.get())) {
    return method->Lookup(event);
  }
  KeyInput input;
  char buffer[32];
  const int n = XLookupString(&event, buffer, sizeof buffer, &input.keysym, nullptr);
  input.text = utf8::FromLatin1(std::string_view(buffer, static_cast<std::size_t>(n)));
  return input;
}

}  // namespace bq::x11
