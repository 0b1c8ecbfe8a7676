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
  // In `face`, from the hints of `window`'s widgets.
  Tooltips(State& state, TopLevel& window, Face face);
  ~Tooltips();
  void Hover(Widget* widget);
  void Hide();

 private:
  void ShowFor(Widget* widget);

  State& state_;
  TopLevel& window_;
  Face face_;
  Widget* over_ = nullptr;
  Loop::TimerId timer_ = 0;
  std::unique_ptr<TopLevel> tip_;
};

}  // namespace bq::x11
