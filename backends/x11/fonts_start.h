// fontconfig's set-up off the start-up's critical path: the first question
// anyone asks it (here Xft, for the first text drawn) makes it read every
// configuration file and font cache on the system, several milliseconds. It
// is begun on a thread of its own while the display opens and the window maps.
#pragma once
#include <string>

namespace bq::x11 {

// Begins fontconfig's set-up on a second thread; once, before the display
// opens. `answers` names the file of the answers kept by an earlier start
// (canvas::FaceAnswers): when they still hold, they serve instead, and
// fontconfig is set up only if a face they do not hold is asked for.
void StartFontconfig(std::string answers);

struct FontsOutcome {
  enum State {
    kReady,   // fontconfig is set up and has a readable face for the program's text
    kNone,    // no font to draw with; `why` says why, in a few words
    kClosed,  // a close signal came while waiting: stop, draw nothing
  } state = kReady;
  std::string why;
};

// Waits for the set-up (at once when it is over), from the main thread,
// before anything that may ask fontconfig. Only kReady allows asking it: with
// kNone or kClosed the thread may still be inside fontconfig (a FIFO among
// the fonts blocks it for good). The first answer is kept.
const FontsOutcome& AwaitFontconfig();

// Keeps the answers found this time for the next start, if fontconfig was
// set up (only then are there new ones, and a configuration to stamp them with).
void SaveFaceAnswers();

}  // namespace bq::x11
