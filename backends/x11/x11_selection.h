// The answer field's part in X's selections, as ICCCM has owners and
// requestors behave: PRIMARY owned while text is selected, CLIPBOARD after a
// copy or a cut, each served to any client (UTF8_STRING, STRING, TEXT,
// TARGETS, TIMESTAMP; a large text by INCR); and the pastes, asked of
// whoever owns a selection and taken whole, of any size, or refused. Nothing
// here waits: every answer comes through the loop, by a deadline at the latest.
#pragma once
// The widget layer first (through the state): X's macros would spoil its names.
#include "backends/x11/x11_state.h"

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace bq::x11 {

enum class Selection { kPrimary, kClipboard };

class Selections final : public Service {
 public:
  using Pasted = std::function<void(bool ok, std::string text)>;

  explicit Selections(State& state);
  ~Selections() override;

  // Offers `text` as `which` from the user's last event on, until Disown or
  // another client takes it.
  void Own(Selection which, std::string text);
  void Disown(Selection which);
  bool Owns(Selection which) const { return owned_[Index(which)].owned; }

  // Asks for the text of `which` (UTF-8, else Latin-1 made UTF-8); `done`
  // gets it whole, or false when there is none: no owner, no text, an
  // answer of another type or of other than 8-bit data, more than any
  // answer can be, or an owner that stopped answering. One paste at a time:
  // a new one, or CancelPaste, drops the one under way without calling it.
  void Paste(Selection which, Pasted done);
  void CancelPaste();

  // Whether CLIPBOARD offers text, for the edit menu's Paste: at once when
  // the answer is known without asking (we own it), else from the owner's
  // list of targets within a fraction of a second, false past that. A new
  // ask drops the one under way.
  void AskCanPaste(std::function<void(bool)> answer);
  // Drops the question under way: its answer is never given.
  void CancelAsk();

  bool TakeEvent(XEvent& event) override;

 private:
  struct Owned {
    bool owned = false;
    Time since = CurrentTime;
    std::string text;
  };
  // A text larger than one property, handed over in pieces (INCR).
  struct Outgoing {
    Window requestor;
    Atom property, type;
    std::string data;
    std::size_t offset = 0;
    Loop::TimerId stall = 0;
  };
  struct Incoming {
    bool active = false, incremental = false;
    Atom selection = None, target = None;
    std::string data;
    Pasted done;
    Loop::TimerId stall = 0;
  };
  struct Ask {
    std::function<void(bool)> answer;
    Loop::TimerId deadline = 0;
  };

  static int Index(Selection which) { return which == Selection::kPrimary ? 0 : 1; }
  Atom AtomOf(Selection which) const;
  Owned* OwnedFor(Atom selection);

  void Serve(const XSelectionRequestEvent& request);
  bool Answer(const XSelectionRequestEvent& request, Atom property, const Owned& owned);
  void SendPiece(Outgoing& out);
  void EndOutgoing(std::size_t index);

  void Convert(Atom target);
  void Progress();
  void Finish(bool ok);
  // Reads our paste property whole into the transfer and deletes it: false
  // when it is missing, not of the type asked for, not 8-bit data, or too
  // much. *incr: it announced an incremental transfer; *empty: it held nothing.
  bool ReadPiece(bool* incr, bool* empty);
  void Asked(const XSelectionEvent& event);
  void EndAsk(bool can_paste);

  State& state_;
  Window window_ = None;  // owns our selections and receives our pastes
  Owned owned_[2];
  std::vector<Outgoing> outgoing_;
  Incoming incoming_;
  Ask ask_;
};

}  // namespace bq::x11
