// Pasting into the answer field, by the program's own transfer of the X
// selection rather than FLTK's: FLTK 1.3.8 crashes (a memcpy in its selection
// handling) on a paste of about 2 MB, and let a large incremental (INCR)
// transfer from a Tk program arrive cut short, silently. Here the text comes
// whole, of any size, or not at all.
#pragma once
#include <functional>
#include <string>

class Fl_Window;

namespace bq::fltk::x11 {

// Asks the owner of CLIPBOARD (or PRIMARY) for its text as UTF-8 (else as
// Latin-1, converted), into a property of `window`, which is shown. When
// the whole text is there, or the transfer has failed (no owner, no text,
// an owner that stopped answering), calls done(ok, text) from the event
// loop. One transfer at a time: a new one, or CancelPaste, drops the one
// under way without calling it.
void RequestPaste(Fl_Window& window, bool clipboard,
                  std::function<void(bool ok, const std::string& text)> done);
void CancelPaste();

}  // namespace bq::fltk::x11
