// The box's layout follows the density: 12-pixel margins and gaps, a 32-pixel
// sign, a 75 x 23 button, all at 96 ppi, the text in 9-point sans wrapped at
// 320 pixels.
#include "backends/x11/x11_error_box.h"

#include <X11/keysym.h>

#include <algorithm>
#include <vector>

#include "backends/x11/x11_boxes.h"
#include "backends/x11/x11_desktop.h"
#include "backends/x11/x11_state.h"
#include "backends/x11/x11_widget.h"
#include "backends/x11/x11_window_actions.h"

namespace bq::x11 {

namespace {

constexpr long kFocusRetryMs = 20;

class Sign : public Widget {
 public:
  using Widget::Widget;
  void Paint(Surface& s) override {
    // A red disc with a white cross, the usual sign of an error.
    const TRect& r = Rect();
    const int size = r.Width();
    s.Fill(r, kBoxGround);
    s.Disc(r.Left, r.Top, size, 0xCC0000);
    const int m = size * 3 / 10, width = std::max(2, size / 9);
    s.Line(r.Left + m, r.Top + m, r.Left + size - m, r.Top + size - m, 0xFFFFFF, width);
    s.Line(r.Left + size - m, r.Top + m, r.Left + m, r.Top + size - m, 0xFFFFFF, width);
  }
};

// The text in lines no wider than `width`, broken at spaces (and at its own
// line breaks); a word wider than that stands alone on its line.
std::vector<std::string> Wrap(Faces& faces, const Face& face, const std::string& text,
                              int width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
    std::string line;
    std::size_t pos = 0;
    while (pos <= paragraph.size()) {
      std::size_t space = paragraph.find(' ', pos);
      if (space == std::string::npos) space = paragraph.size();
      const std::string word = paragraph.substr(pos, space - pos);
      const std::string tried = line.empty() ? word : line + " " + word;
      if (!line.empty() && faces.Width(face, tried) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = tried;
      }
      pos = space + 1;
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class Message : public Widget {
 public:
  Message(const TRect& rect, Face face, std::vector<std::string> lines)
      : Widget(rect), face_(face), lines_(std::move(lines)) {}
  void Paint(Surface& s) override {
    const TRect& r = Rect();
    s.Fill(r, kBoxGround);
    // Centred top to bottom, each line from the left, three pixels in.
    int y = r.Top + (r.Height() - static_cast<int>(lines_.size()) * face_.Height()) / 2;
    for (const std::string& line : lines_) {
      s.Text(face_, r.Left + 3, y + face_.ascent, line, 0);
      y += face_.Height();
    }
  }

 private:
  Face face_;
  std::vector<std::string> lines_;
};

class OkButton : public Widget {
 public:
  OkButton(const TRect& rect, Face face, Faces& faces, std::function<void()> press)
      : Widget(rect), face_(face), faces_(faces), press_(std::move(press)) {}
  void Paint(Surface& s) override {
    const TRect& r = Rect();
    if (down_) {
      DownBox(s, r, kBoxGround);
    } else {
      UpBox(s, r, kBoxGround);
    }
    const int w = faces_.Width(face_, "OK");
    s.Text(face_, r.Left + (r.Width() - w) / 2,
           r.Top + (r.Height() - face_.Height()) / 2 + face_.ascent, "OK", 0);
    // It has the focus from the start: the dots inside the edge.
    s.DottedFrame(TRect{r.Left + 2, r.Top + 2, r.Right - 3, r.Bottom - 3}, 0);
  }
  void Press(const Pointer& p) override {
    if (p.button != Button1) return;
    down_ = true;
    Invalidate();
  }
  void Drag(const Pointer& p) override {
    if (down_ == p.inside) return;
    down_ = p.inside;
    Invalidate();
  }
  void Release(const Pointer& p) override {
    const bool click = down_ && p.inside;
    down_ = false;
    Invalidate();
    if (click) press_();
  }

 private:
  Face face_;
  Faces& faces_;
  std::function<void()> press_;
  bool down_ = false;
};

}  // namespace

ErrorBox::ErrorBox(State& state, Faces& faces, const std::string& title, const std::string& text,
                   Window owner)
    : state_(state) {
  const int ppi = state.ppi;
  const auto px = [ppi](int v) { return (v * ppi + 48) / 96; };
  const Face face = faces.Get("sans", TFontStyles(), PointsToPixels(9, ppi));
  const int icon = px(32), margin = px(12), gap = px(12);
  const int button_w = px(75), button_h = px(23);
  // Measured wrapped at 320 pixels; drawn three pixels in from each side of
  // what that measured, so that a long text may wrap once more (as the box
  // has always shown it).
  const std::vector<std::string> measured = Wrap(faces, face, text, px(320));
  int tw = 0;
  for (const std::string& line : measured) tw = std::max(tw, faces.Width(face, line));
  tw = std::max(tw, px(120));
  const int th = std::max(static_cast<int>(measured.size()) * face.Height(), icon);
  std::vector<std::string> lines = Wrap(faces, face, text, tw - 6);
  const int W = std::max(margin + icon + gap + tw + margin, button_w + 2 * margin);
  const int H = margin + th + gap + button_h + margin;

  // The primary monitor of our own X screen.
  const TRect area = Monitors(state).front().WorkArea;
  const int left = area.Left + (area.Width() - W) / 2, top = area.Top + (area.Height() - H) / 2;
  const TRect bounds{left, top, left + W, top + H};
  window_ = std::make_unique<TopLevel>(state, bounds, kBoxGround, false);
  WindowLook look;
  look.name = title;
  look.dialog = true;
  look.owner = owner;
  look.client_placed = true;
  SetTopLevelProperties(state, window_->Id(), bounds, look);
  window_->Add(std::make_unique<Sign>(TRect{margin, margin, margin + icon, margin + icon}));
  const int text_left = margin + icon + gap;
  window_->Add(std::make_unique<Message>(TRect{text_left, margin, text_left + tw, margin + th},
                                         face, std::move(lines)));
  const int bx = (W - button_w) / 2, by = H - margin - button_h;
  auto* ok = window_->Add(std::make_unique<OkButton>(TRect{bx, by, bx + button_w, by + button_h},
                                                     face, faces, [this] { Dismiss(); }));
  window_->SetFocus(ok);
  window_->on_close = [this] { Dismiss(); };
  window_->on_destroyed = [this] { open_ = false; };
  window_->on_key = [this](XKeyEvent& event) {
    const KeySym key = XLookupKeysym(&event, 0);
    if (key != XK_Return && key != XK_KP_Enter && key != XK_space && key != XK_Escape) {
      return false;
    }
    Dismiss();
    return true;
  };
  window_->on_painted = [this] { GiveFocus(); };
  XBell(state.display, 0);
  window_->NoteOrigin(left, top);
  window_->Map();
  // Without a manager the map is done as the server reads it, and the keys
  // are the box's from then on, before anyone can see it; with one, once it
  // is painted (or retried until it is viewable).
  GiveFocus();
  XFlush(state.display);
}

ErrorBox::~ErrorBox() {
  state_.loop.Cancel(focus_timer_);
  window_.reset();
  XFlush(state_.display);
}

void ErrorBox::GiveFocus() {
  // Without a window manager the box gets the keys only when we give them.
  state_.loop.Cancel(focus_timer_);
  focus_timer_ = 0;
  if (!open_ || focused_) return;
  focused_ = FocusWindow(state_, window_->Id());
  if (!focused_) focus_timer_ = state_.loop.After(kFocusRetryMs, [this] { GiveFocus(); });
}

void ErrorBox::Dismiss() {
  if (!open_) return;
  open_ = false;
  window_->Unmap();
}

}  // namespace bq::x11
