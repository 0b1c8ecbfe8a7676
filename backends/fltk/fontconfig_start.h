// fontconfig's set-up off the start-up's critical path: the first question
// anyone asks it (here Xft, for the first text drawn) makes it read every
// configuration file and font cache on the system, several milliseconds. It
// is begun on a thread of its own while the display opens and the window maps.
#pragma once

namespace bq::fltk {

// Begins fontconfig's set-up on a second thread; once, before the display opens.
void StartFontconfig();
// Returns once the set-up has finished (at once if it never began): call it
// before anything that may ask fontconfig, from the main thread.
void AwaitFontconfig();

}  // namespace bq::fltk
