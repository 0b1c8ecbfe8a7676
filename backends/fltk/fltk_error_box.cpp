// The error box: a modal window with the error sign, the text wrapped at a
// fixed width and an OK button, laid out for the screen's density. It is the
// only FLTK window besides the form's.
#include "backends/fltk/fltk_error_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>

#include "backends/fltk/fontconfig_start.h"
#include "backends/fltk/x11_desktop.h"
#include "backends/fltk/x11_window.h"
#include "forms/types.h"

namespace bq::fltk {

namespace {

class ErrorIcon : public Fl_Widget {
 public:
  ErrorIcon(int x, int y, int size) : Fl_Widget(x, y, size, size) {}

 protected:
  void draw() override {
    // A red disc with a white cross, the usual sign of an error.
    const int s = w();
    fl_color(fl_rgb_color(204, 0, 0));
    fl_pie(x(), y(), s, s, 0, 360);
    fl_color(FL_WHITE);
    fl_line_style(FL_SOLID | FL_CAP_ROUND, std::max(2, s / 9));
    const int m = s * 3 / 10;
    fl_line(x() + m, y() + m, x() + s - m, y() + s - m);
    fl_line(x() + s - m, y() + m, x() + m, y() + s - m);
    fl_line_style(0);
  }
};

}  // namespace

void ShowErrorBox(const std::string& title, const std::string& text, int ppi) {
  auto px = [ppi](int v) { return (v * ppi + 48) / 96; };
  const int font = PointsToPixels(9, ppi);
  const int icon = px(32), margin = px(12), gap = px(12);
  const int button_w = px(75), button_h = px(23);

  if (const FontsOutcome& fonts = AwaitFontconfig(); fonts.state != FontsOutcome::kReady) {
    // Nothing can be drawn: the message goes where a terminal may see it.
    std::fprintf(stderr, "Brimquell: %s: %s\n", title.c_str(), text.c_str());
    return;
  }
  fl_font(FL_HELVETICA, font);
  int tw = px(320), th = 0;  // wrap long texts at this width
  fl_measure(text.c_str(), tw, th, 0);
  tw = std::max(tw, px(120));
  th = std::max(th, icon);
  const int W = std::max(margin + icon + gap + tw + margin, button_w + 2 * margin);
  const int H = margin + th + gap + button_h + margin;

  // The primary monitor of our own X screen (FLTK's screen 0 may be another one).
  const TRect area = x11::Monitors().front().WorkArea;
  Fl_Group::current(nullptr);
  Fl_Window box(area.Left + (area.Width() - W) / 2, area.Top + (area.Height() - H) / 2, W, H);
  box.copy_label(title.c_str());
  box.set_modal();
  new ErrorIcon(margin, margin, icon);
  auto* message = new Fl_Box(margin + icon + gap, margin, tw, th);
  message->box(FL_NO_BOX);
  message->copy_label(text.c_str());
  message->labelfont(FL_HELVETICA);
  message->labelsize(font);
  message->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  auto* ok = new Fl_Button((W - button_w) / 2, H - margin - button_h, button_w, button_h, "OK");
  ok->labelsize(font);
  ok->shortcut(FL_Enter);  // the default button (Space presses it too, as it has the focus)
  ok->callback([](Fl_Widget* w, void*) { w->window()->hide(); });
  box.end();
  // Escape and the manager's close button dismiss it too (the window's default callback).

  fl_beep(FL_BEEP_ERROR);
  box.show();
  x11::SetOwnerProperties(box);
  ok->take_focus();
  bool focused = false;
  while (box.shown()) {
    // Without a window manager the box gets the keys only when we give them.
    if (!focused) focused = x11::FocusWindow(box);
    Fl::wait(focused ? 1e20 : 0.02);
  }
}

}  // namespace bq::fltk
