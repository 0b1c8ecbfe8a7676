// With FLTK as a shared library its calls cannot be wrapped: FLTK opens the
// input method inside fl_open_display, before the window, as it always does,
// and there is nothing to open later.
#include <FL/x.H>

#include "backends/fltk/x11_input_method.h"

namespace bq::fltk::x11 {

void OpenFltkDisplay(_XDisplay* display) {
  PrepareInputMethodLocale();
  fl_open_display(display);
}

void OpenInputMethod(Fl_Window&) {}

}  // namespace bq::fltk::x11
