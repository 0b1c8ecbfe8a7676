// The input method (compose keys, ibus, fcitx) opened once the window is on
// screen rather than before it: in a UTF-8 locale Xlib parses its compose
// table on the spot (10 to 20 ms) wherever it keeps no cache, root included.
// Called by x11_display.cpp and in the window's first idle moment.
#pragma once

struct _XDisplay;
class Fl_Window;

namespace bq::fltk::x11 {

// FLTK's fl_open_display(display), with the input method it would open there
// held back until OpenInputMethod, which the first key also calls.
void OpenFltkDisplay(_XDisplay* display);

// Makes the locale ready for an input method: Xlib's tables for the locale
// (else the C locale's) and XMODIFIERS. In x11_display.cpp.
void PrepareInputMethodLocale();

// Opens the held-back input method through FLTK's own code and gives it to
// `window`, FLTK's form window on screen. Does nothing when nothing was held
// back (FLTK linked as a shared library opens it itself) or FLTK already has
// one; once.
void OpenInputMethod(Fl_Window& window);

}  // namespace bq::fltk::x11
