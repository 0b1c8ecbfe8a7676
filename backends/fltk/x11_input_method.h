// The input method (compose keys, ibus, fcitx, uim) FLTK opens inside
// fl_open_display, by its own code and in its own order. What is chosen
// here, before: the server XMODIFIERS names only when it is running and
// answers, else Xlib's own method; and the server is watched, so that when
// it goes FLTK's own recovery opens Xlib's method in its place.
#pragma once

struct _XDisplay;

namespace bq::fltk::x11 {

// FLTK's fl_open_display(display), with the input method's locale and
// modifiers set as above.
void OpenFltkDisplay(_XDisplay* display);

// Makes the locale ready for an input method: Xlib's tables for the locale
// (else the C locale's) and XMODIFIERS. In x11_display.cpp.
void PrepareInputMethodLocale();

}  // namespace bq::fltk::x11
