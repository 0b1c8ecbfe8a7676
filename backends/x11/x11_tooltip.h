// Tooltips: a control's hint in a small box under the pointer once it has
// rested on the control for a moment, gone when it leaves or presses.
#pragma once
#include <memory>
#include <string>

#include "backends/x11/x11_loop.h"
#include "backends/x11/x11_widget.h"

namespace bq::x11 {

class Tooltips {
 public:
  // In `font` (opened when the first tip shows: fontconfig is not to be
  // asked before it is ready), from the hints of `window`'s widgets.
  Tooltips(State& state, TopLevel& window, Faces& faces, TFont font);
  ~Tooltips();
  void Hover(Widget* widget);
  void Hide();

 private:
  void ShowFor(Widget* widget);

  State& state_;
  TopLevel& window_;
  Faces& faces_;
  TFont font_;
  Widget* over_ = nullptr;
  Loop::TimerId timer_ = 0;
  std::unique_ptr<TopLevel> tip_;
};

}  // namespace bq::x11
