// FLTK 1.3 opens the input method inside fl_open_display, before any window
// exists, and keeps it where we cannot reach it. The program is linked with
// XOpenIM wrapped (-Wl,--wrap=XOpenIM, FLTK being linked in): FLTK's call at
// start-up is told there is no method, and once the window has been painted
// FLTK is shown what it takes for an input method server that has gone (a
// DestroyNotify of a window it does not know, while it has an input context,
// and an XOpenIM that fails): it then opens the method again by its own code,
// now for real, and FLTK's own enable_im gives it to the window. A key pressed
// before that opens it before FLTK looks the key up, so that a compose
// sequence typed as the window appears still composes. The end-to-end
// compose cases stand guard: an FLTK that went another way would lose them.
#include "backends/fltk/x11_input_method.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

// FLTK's input context: what its event handling filters and looks keys up
// through. Exported by FLTK's X11 code, not declared in its headers.
extern XIC fl_xim_ic;

namespace {

// What the next XOpenIM is told.
enum class Gate {
  kOpen,        // passed to Xlib
  kHeld,        // no method (from FLTK's start-up until OpenInputMethod)
  kRefuseOnce,  // no method this once (FLTK's check that the method is gone)
};
Gate g_gate = Gate::kOpen;
// Whether FLTK's start-up XOpenIM came through here (FLTK linked in).
bool g_held_back = false;

// FLTK warns "XOpenIM() failed" on stderr for the call held back.
void Quiet(const char*, ...) {}

// Sees each event before FLTK does.
int OpenBeforeKeys(void* raw, void*) {
  const XEvent* event = static_cast<const XEvent*>(raw);
  if (event->type == KeyPress) {
    if (Fl_Window* window = fl_find(event->xany.window)) bq::fltk::x11::OpenInputMethod(*window);
  }
  return 0;
}

}  // namespace

extern "C" XIM __real_XOpenIM(Display* display, XrmDatabase db, char* name, char* klass);

extern "C" XIM __wrap_XOpenIM(Display* display, XrmDatabase db, char* name, char* klass) {
  switch (g_gate) {
    case Gate::kHeld:
      g_held_back = true;
      return nullptr;
    case Gate::kRefuseOnce:
      g_gate = Gate::kOpen;
      return nullptr;
    case Gate::kOpen:
      break;
  }
  if (XIM im = __real_XOpenIM(display, db, name, klass)) return im;
  // The server XMODIFIERS names is not running (or has gone): Xlib's own
  // method then, with the locale's compose table. With no method at all FLTK
  // would hand on a dead key's character in the locale's encoding, not UTF-8.
  XSetLocaleModifiers("@im=none");
  return __real_XOpenIM(display, db, name, klass);
}

namespace bq::fltk::x11 {

void OpenFltkDisplay(_XDisplay* display) {
  const auto warning = Fl::warning;
  Fl::warning = Quiet;
  g_gate = Gate::kHeld;
  fl_open_display(display);
  Fl::warning = warning;
  Fl::add_system_handler(OpenBeforeKeys, nullptr);
}

void OpenInputMethod(Fl_Window& window) {
  static bool done = false;
  if (done) return;
  done = true;
  const bool held_back = g_held_back && !fl_xim_ic;
  g_gate = Gate::kOpen;
  if (!held_back || !window.shown()) return;
  PrepareInputMethodLocale();

  // Any non-null value will do: FLTK only tests it before it opens the method
  // again, and clears it right after.
  static char placeholder;
  fl_xim_ic = reinterpret_cast<XIC>(&placeholder);
  XEvent gone{};
  gone.xdestroywindow.type = DestroyNotify;
  gone.xdestroywindow.display = fl_display;
  gone.xdestroywindow.event = RootWindow(fl_display, fl_screen);
  gone.xdestroywindow.window = gone.xdestroywindow.event;
  g_gate = Gate::kRefuseOnce;
  fl_handle(gone);
  g_gate = Gate::kOpen;
  // An FLTK that took another way leaves the placeholder: no method then.
  if (fl_xim_ic == reinterpret_cast<XIC>(&placeholder)) fl_xim_ic = nullptr;
  if (!fl_xim_ic) return;
  // The method's context follows FLTK's first window and takes the focus
  // (FLTK moves it along at each FocusIn, gives it up at each FocusOut).
  Fl::first_window(&window);
  Fl::enable_im();
}

}  // namespace bq::fltk::x11
