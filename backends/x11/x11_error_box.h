// The error box: a window above the form with the error sign, the text
// wrapped at a fixed width and an OK button, laid out for the screen's
// density. Modal as the form sees it (ShowErrorDialog returns once it is
// dismissed), but it runs in the one loop: a close from outside still gets
// through, and takes the box down with the form.
#pragma once
// The widget layer first: X's macros (None, Bool) would spoil its names.
#include "forms/forms.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "backends/x11/x11_loop.h"

namespace bq::x11 {

struct State;
class Faces;
class TopLevel;

class ErrorBox {
 public:
  // Shown at once, centred on the primary monitor's work area, owned by `owner`.
  ErrorBox(State& state, Faces& faces, const std::string& title, const std::string& text,
           Window owner);
  ~ErrorBox();
  // Until OK, Enter, Space, Escape, the manager's close, or Dismiss.
  bool Open() const { return open_; }
  void Dismiss();
  TopLevel& Top() { return *window_; }

 private:
  void GiveFocus();

  State& state_;
  std::unique_ptr<TopLevel> window_;
  bool open_ = true;
  bool focused_ = false;
  Loop::TimerId focus_timer_ = 0;
};

}  // namespace bq::x11
