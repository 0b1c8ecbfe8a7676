// The transfers run on a window of their own (unmapped, input only), so that
// every event of a selection is recognised by its window and none is taken
// from the form. A reply is checked before a byte of it is kept: X lets any
// client write any type and format into the property we name, and an ATOM
// list or 32-bit items read as text put garbage (and NUL bytes) in the answer.
#include "backends/x11/x11_selection.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <utility>

#include "text/utf8.h"

namespace bq::x11 {

namespace {

// An owner that sends nothing for this long has stopped: the paste fails.
constexpr long kStallMs = 5000;
// A requestor that takes no piece of an incremental transfer for this long
// has gone or stopped: the transfer is dropped.
constexpr long kRequestorStallMs = 10000;
// How long the edit menu's question may take before Paste counts as not offered.
constexpr long kAskMs = 300;
// More than this is refused rather than held in memory: no answer is this long.
constexpr std::size_t kMaxPasteBytes = 64u << 20;
// How much of a property one read asks for, in 32-bit units as X counts.
constexpr long kReadUnits = 1 << 18;
// Texts up to this size go in one property; larger ones by INCR, in pieces
// of this size (well inside the core protocol's largest request).
constexpr std::size_t kPieceBytes = 128u << 10;

std::string Utf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = utf8::SequenceLength(text, pos);
    const std::uint32_t cp = utf8::Decode(text.substr(pos, len));
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    pos += len;
  }
  return out;
}

}  // namespace

Selections::Selections(State& state) : state_(state) {
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  attributes.override_redirect = True;
  window_ = XCreateWindow(state_.display, state_.root, -1, -1, 1, 1, 0, 0, InputOnly,
                          CopyFromParent, CWEventMask | CWOverrideRedirect, &attributes);
}

Selections::~Selections() {
  CancelPaste();
  ask_.answer = nullptr;
  state_.loop.Cancel(ask_.deadline);
  for (const Outgoing& out : outgoing_) state_.loop.Cancel(out.stall);
  if (window_ != None) XDestroyWindow(state_.display, window_);
}

Atom Selections::AtomOf(Selection which) const {
  return which == Selection::kPrimary ? XA_PRIMARY : state_[kClipboard];
}

Selections::Owned* Selections::OwnedFor(Atom selection) {
  if (selection == XA_PRIMARY) return &owned_[0];
  if (selection == state_[kClipboard]) return &owned_[1];
  return nullptr;
}

// --- owning and serving

void Selections::Own(Selection which, std::string text) {
  Owned& owned = owned_[Index(which)];
  owned.text = std::move(text);
  if (owned.owned) return;  // ours already: the new text is served from now
  const Time time = state_.last_event_time;
  XSetSelectionOwner(state_.display, AtomOf(which), window_, time);
  // The server refuses a time older than the present owner's.
  owned.owned = XGetSelectionOwner(state_.display, AtomOf(which)) == window_;
  owned.since = time;
  if (!owned.owned) owned.text.clear();
}

void Selections::Disown(Selection which) {
  Owned& owned = owned_[Index(which)];
  if (!owned.owned) return;
  XSetSelectionOwner(state_.display, AtomOf(which), None, state_.last_event_time);
  owned = Owned{};
}

bool Selections::Answer(const XSelectionRequestEvent& request, Atom property, const Owned& owned) {
  Display* display = state_.display;
  const Atom target = request.target;
  ErrorTrap trap(display);
  if (target == state_[kTargets]) {
    const Atom targets[] = {state_[kTargets],       state_[kTimestamp], state_[kUtf8String],
                            state_[kTextPlainUtf8], state_[kText],      XA_STRING};
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), std::size(targets));
    return !trap.Failed();
  }
  if (target == state_[kTimestamp]) {
    const long since = static_cast<long>(owned.since);
    XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&since), 1);
    return !trap.Failed();
  }
  Atom type;
  std::string data;
  if (target == state_[kUtf8String] || target == state_[kText]) {
    type = state_[kUtf8String];
    data = owned.text;
  } else if (target == state_[kTextPlainUtf8]) {
    type = target;
    data = owned.text;
  } else if (target == XA_STRING) {
    type = XA_STRING;
    data = Utf8ToLatin1(owned.text);
  } else {
    return false;  // MULTIPLE and every other target: refused, as ICCCM lets an owner
  }
  if (data.size() <= kPieceBytes) {
    XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    return !trap.Failed();
  }
  // The pieces follow each time the requestor deletes the property.
  if (request.requestor != window_) {
    XSelectInput(display, request.requestor, PropertyChangeMask);
  }
  const long size = static_cast<long>(data.size());
  XChangeProperty(display, request.requestor, property, state_[kIncr], 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  if (trap.Failed()) return false;
  Outgoing out{request.requestor, property, type, std::move(data)};
  const Window requestor = out.requestor;
  out.stall = state_.loop.After(kRequestorStallMs, [this, requestor, property] {
    for (std::size_t i = 0; i < outgoing_.size(); ++i) {
      if (outgoing_[i].requestor == requestor && outgoing_[i].property == property) {
        outgoing_[i].stall = 0;
        return EndOutgoing(i);
      }
    }
  });
  outgoing_.push_back(std::move(out));
  return true;
}

void Selections::Serve(const XSelectionRequestEvent& request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.send_event = True;
  reply.display = state_.display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // An obsolete client names no property: the target's name is used then.
  const Atom property = request.property != None ? request.property : request.target;
  const Owned* owned = OwnedFor(request.selection);
  const bool in_time =
      owned && owned->owned && (request.time == CurrentTime || request.time >= owned->since);
  if (in_time && Answer(request, property, *owned)) reply.property = property;
  ErrorTrap trap(state_.display);
  XEvent event{};
  event.xselection = reply;
  XSendEvent(state_.display, request.requestor, False, NoEventMask, &event);
  trap.Failed();
}

void Selections::SendPiece(Outgoing& out) {
  const std::size_t size = std::min(kPieceBytes, out.data.size() - out.offset);
  ErrorTrap trap(state_.display);
  XChangeProperty(state_.display, out.requestor, out.property, out.type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(out.data.data() + out.offset),
                  static_cast<int>(size));
  XFlush(state_.display);
  const bool failed = trap.Failed();
  out.offset += size;
  const auto index = static_cast<std::size_t>(&out - outgoing_.data());
  // The empty piece ends the transfer.
  if (failed || size == 0) return EndOutgoing(index);
  state_.loop.Cancel(out.stall);
  const Window requestor = out.requestor;
  const Atom property = out.property;
  out.stall = state_.loop.After(kRequestorStallMs, [this, requestor, property] {
    for (std::size_t i = 0; i < outgoing_.size(); ++i) {
      if (outgoing_[i].requestor == requestor && outgoing_[i].property == property) {
        outgoing_[i].stall = 0;
        return EndOutgoing(i);
      }
    }
  });
}

void Selections::EndOutgoing(std::size_t index) {
  const Outgoing out = std::move(outgoing_[index]);
  outgoing_.erase(outgoing_.begin() + static_cast<std::ptrdiff_t>(index));
  state_.loop.Cancel(out.stall);
  const bool still_watched =
      out.requestor == window_ ||
      std::any_of(outgoing_.begin(), outgoing_.end(),
                  [&](const Outgoing& o) { return o.requestor == out.requestor; });
  if (still_watched) return;
  ErrorTrap trap(state_.display);
  XSelectInput(state_.display, out.requestor, NoEventMask);
  trap.Failed();
}

// --- pasting

void Selections::Paste(Selection which, Pasted done) {
  CancelPaste();
  incoming_.active = true;
  incoming_.selection = AtomOf(which);
  incoming_.done = std::move(done);
  if (Owns(which)) {
    // Our own text: no need to ask the server to ask us.
    incoming_.data = owned_[Index(which)].text;
    incoming_.stall = state_.loop.After(0, [this] {
      incoming_.stall = 0;
      Finish(true);
    });
    return;
  }
  Convert(state_[kUtf8String]);
}

void Selections::CancelPaste() {
  if (!incoming_.active) return;
  incoming_.done = nullptr;
  Finish(false);
}

void Selections::Convert(Atom target) {
  incoming_.target = target;
  XDeleteProperty(state_.display, window_, state_[kBqPaste]);
  XConvertSelection(state_.display, incoming_.selection, target, state_[kBqPaste], window_,
                    state_.last_event_time);
  XFlush(state_.display);
  Progress();
}

void Selections::Progress() {
  state_.loop.Cancel(incoming_.stall);
  incoming_.stall = state_.loop.After(kStallMs, [this] {
    incoming_.stall = 0;
    Finish(false);
  });
}

void Selections::Finish(bool ok) {
  state_.loop.Cancel(incoming_.stall);
  Incoming done = std::move(incoming_);
  incoming_ = Incoming{};
  XDeleteProperty(state_.display, window_, state_[kBqPaste]);
  if (!done.done) return;
  if (ok && done.target == XA_STRING) done.data = utf8::FromLatin1(done.data);
  done.done(ok, ok ? std::move(done.data) : std::string());
}

bool Selections::ReadPiece(bool* incr, bool* empty) {
  Display* display = state_.display;
  const Atom property = state_[kBqPaste];
  *incr = false;
  *empty = true;
  long offset = 0;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(display, window_, property, offset, kReadUnits, False, AnyPropertyType,
                           &type, &format, &items, &after, &bytes) != Success) {
      return false;
    }
    const bool announces_incr = offset == 0 && !incoming_.incremental && type == state_[kIncr];
    const bool text = type == incoming_.target && format == 8;
    if (announces_incr) *incr = true;
    if (text && items > 0) {
      *empty = false;
      if (incoming_.data.size() + items > kMaxPasteBytes) {
        XFree(bytes);
        return false;
      }
      incoming_.data.append(reinterpret_cast<const char*>(bytes), items);
    }
    if (bytes) XFree(bytes);
    if (!announces_incr && !text) return false;
    if (after == 0 || announces_incr) break;
    offset += static_cast<long>(items / 4);
  }
  // The delete asks an incremental owner for its next piece.
  XDeleteProperty(display, window_, property);
  XFlush(display);
  return true;
}

// --- the edit menu's question

void Selections::CancelAsk() {
  state_.loop.Cancel(ask_.deadline);
  ask_ = Ask{};
}

void Selections::AskCanPaste(std::function<void(bool)> answer) {
  CancelAsk();
  if (Owns(Selection::kClipboard)) return answer(true);
  ask_.answer = std::move(answer);
  XDeleteProperty(state_.display, window_, state_[kTargets]);
  XConvertSelection(state_.display, state_[kClipboard], state_[kTargets], state_[kTargets], window_,
                    state_.last_event_time);
  XFlush(state_.display);
  ask_.deadline = state_.loop.After(kAskMs, [this] {
    ask_.deadline = 0;
    EndAsk(false);
  });
}

void Selections::EndAsk(bool can_paste) {
  state_.loop.Cancel(ask_.deadline);
  ask_.deadline = 0;
  auto answer = std::move(ask_.answer);
  ask_.answer = nullptr;
  if (answer) answer(can_paste);
}

void Selections::Asked(const XSelectionEvent& event) {
  if (!ask_.answer) return;  // late: the menu has its answer
  bool can_paste = false;
  if (event.property != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(state_.display, window_, state_[kTargets], 0, 1024, True,
                           AnyPropertyType, &type, &format, &items, &after, &bytes) == Success &&
        bytes) {
      // 32-bit items come as longs.
      const auto* atoms = reinterpret_cast<const long*>(bytes);
      if ((type == XA_ATOM || type == state_[kTargets]) && format == 32) {
        for (unsigned long i = 0; i < items && !can_paste; ++i) {
          const auto atom = static_cast<Atom>(atoms[i]);
          can_paste = atom == state_[kUtf8String] || atom == XA_STRING || atom == state_[kText] ||
                      atom == state_[kTextPlainUtf8];
        }
      }
    }
    if (bytes) XFree(bytes);
  }
  EndAsk(can_paste);
}

// --- events

bool Selections::TakeEvent(XEvent& event) {
  switch (event.type) {
    case SelectionRequest:
      if (event.xselectionrequest.owner != window_) return false;
      Serve(event.xselectionrequest);
      return true;
    case SelectionClear: {
      if (event.xselectionclear.window != window_) return false;
      // Another client took it.
      if (Owned* owned = OwnedFor(event.xselectionclear.selection)) *owned = Owned{};
      return true;
    }
    case SelectionNotify: {
      const XSelectionEvent& notify = event.xselection;
      if (notify.requestor != window_) return false;
      if (notify.target == state_[kTargets]) {
        Asked(notify);
        return true;
      }
      // Another paste's, or a late answer to an earlier try of this one.
      if (!incoming_.active || incoming_.incremental || notify.selection != incoming_.selection ||
          notify.target != incoming_.target) {
        return true;
      }
      if (notify.property == None) {
        // No UTF-8 from this owner: Latin-1 then, or nothing.
        if (incoming_.target != XA_STRING) {
          Convert(XA_STRING);
        } else {
          Finish(false);
        }
        return true;
      }
      bool incr = false, empty = true;
      if (!ReadPiece(&incr, &empty)) {
        Finish(false);
      } else if (incr) {
        incoming_.incremental = true;
        Progress();
      } else {
        Finish(true);
      }
      return true;
    }
    case PropertyNotify: {
      const XPropertyEvent& property = event.xproperty;
      if (property.state == PropertyDelete) {
        for (Outgoing& out : outgoing_) {
          if (out.requestor == property.window && out.property == property.atom) {
            SendPiece(out);
            return true;
          }
        }
      }
      if (property.window != window_) return false;
      if (property.atom == state_[kBqPaste] && property.state == PropertyNewValue &&
          incoming_.active && incoming_.incremental) {
        bool incr = false, empty = true;
        if (!ReadPiece(&incr, &empty)) {
          Finish(false);
        } else if (empty) {
          Finish(true);  // the empty piece ends it
        } else {
          Progress();
        }
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace bq::x11
