// The box: the hint's text in the pale yellow of the desktop's tooltips with
// a thin black line round it, three pixels of margin, placed at the pointer
// and 13 pixels below it (kept on the screen).
#include "backends/x11/x11_tooltip.h"

#include <algorithm>

#include "backends/x11/x11_state.h"

namespace bq::x11 {

namespace {

constexpr long kDelayMs = 500;
constexpr int kMargin = 3;
constexpr int kBelowPointer = 13;
constexpr Rgb kGround = 0xFFFFBF;

class TipText : public Widget {
 public:
  TipText(const TRect& rect, Face face, std::string text)
      : Widget(rect), face_(face), text_(std::move(text)) {}
  void Paint(Surface& s) override {
    const TRect& r = Rect();
    s.Fill(r, kGround);
    s.Frame(r, 0);
    s.Text(face_, r.Left + kMargin, r.Top + kMargin + face_.ascent, text_, 0);
  }

 private:
  Face face_;
  std::string text_;
};

}  // namespace

Tooltips::Tooltips(State& state, TopLevel& window, Faces& faces, TFont font)
    : state_(state), window_(window), faces_(faces), font_(std::move(font)) {}

// The timer's callback captures `this`, so a pending one must not outlive the object.
Tooltips::~Tooltips() { state_.loop.Cancel(timer_); }

void Tooltips::Hover(Widget* widget) {
  // Staying on the same widget neither restarts the delay nor brings back a tip that Hide() took
  // away; the pointer has to change widgets first.
  if (widget == over_) return;
  over_ = widget;
  Hide();
  if (!widget || widget->hint.empty()) return;
  timer_ = state_.loop.After(kDelayMs, [this] {
    // The timer has fired, so its id is dropped before a later Hide() could cancel it.
    timer_ = 0;
    ShowFor(over_);
  });
}

void Tooltips::Hide() {
  state_.loop.Cancel(timer_);
  timer_ = 0;
  tip_.reset();
}

void Tooltips::ShowFor(Widget* widget) {
  // Checked again, as the hint or the window's mapping may have changed during the delay.
  if (!widget || widget->hint.empty() || !window_.Mapped()) return;
  const Face face = faces_.For(font_, state_.ppi);
  if (!face) return;
  Window root = None, child = None;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(state_.display, state_.root, &root, &child, &x, &y, &wx, &wy, &mask)) return;
  XGlyphInfo info{};
  XftTextExtentsUtf8(state_.display, face.font,
                     reinterpret_cast<const FcChar8*>(widget->hint.data()),
                     static_cast<int>(widget->hint.size()), &info);
  // xOff is the text's advance: 60 wide and 14 high gives a box of 66 by 20.
  const int w = info.xOff + 2 * kMargin, h = face.Height() + 2 * kMargin;
  const int screen_w = DisplayWidth(state_.display, state_.screen);
  const int screen_h = DisplayHeight(state_.display, state_.screen);
  // The inner max keeps clamp's bounds in order when the box is wider than the screen.
  int left = std::clamp(x, 0, std::max(screen_w - w, 0));
  int top = y + kBelowPointer;
  // Flips the box to end 10 pixels above the pointer: with y 1060, h 20 and a screen of 1080, top
  // goes from 1073 to 1030.
  if (top + h > screen_h) top -= 23 + h;
  top = std::max(top, 0);
  tip_ = std::make_unique<TopLevel>(state_, TRect{left, top, left + w, top + h}, kGround, true);
  tip_->Add(std::make_unique<TipText>(TRect{0, 0, w, h}, face, widget->hint));
  tip_->Map();
}

}  // namespace bq::x11
