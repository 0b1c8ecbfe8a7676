// FLTK widgets for the form's controls. FLTK 1.3 places children in window
// coordinates, so every widget gets its control's rectangle in form client
// coordinates. Pictures (the challenge, the button faces) are composed in
// memory and drawn as plain RGB, which needs no XRender and looks the same
// on every X server.
#include "backends/fltk/fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "backends/fltk/x11_desktop.h"
#include "canvas/memory_canvas.h"
#include "ui/pictures.h"

namespace bq::fltk {

namespace {

// The classic 3-D edge colours of a flat button's hover and pressed looks.
constexpr std::uint32_t kHighlight = 0xFFFFFF;
constexpr std::uint32_t kShadow = 0x808080;
// How long the pointer rests on a button before its tooltip shows.
constexpr float kTooltipDelay = 0.5f;
// How often and how long to retry giving the keyboard focus to a window that
// is not viewable yet (the window manager is still mapping it).
constexpr double kFocusRetrySeconds = 0.02;
constexpr int kFocusRetries = 100;

Fl_Color ToFlColor(TColor color) {
  if (IsSystemColor(color)) {
    switch (color & 0xFF) {
      case 8:
        return FL_FOREGROUND_COLOR;  // window text
      case 5:
        return FL_BACKGROUND2_COLOR;  // window background
      default:
        return FL_BACKGROUND_COLOR;  // button face and the rest of the 3-D family
    }
  }
  return fl_rgb_color(static_cast<uchar>(GetRValue(color)), static_cast<uchar>(GetGValue(color)),
                      static_cast<uchar>(GetBValue(color)));
}

std::uint32_t RgbOf(Fl_Color color) {
  uchar r = 0, g = 0, b = 0;
  Fl::get_color(color, r, g, b);
  return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
}

void PutRgb(uchar* p, std::uint32_t rgb) {
  p[0] = static_cast<uchar>(rgb >> 16);
  p[1] = static_cast<uchar>(rgb >> 8);
  p[2] = static_cast<uchar>(rgb);
}

int FontPixels(const TControl& control) {
  const TForm* form = control.OwnerForm();
  return PointsToPixels(control.Font.Size, form ? form->PixelsPerInch() : 96);
}

TMouseButton ToMouseButton(int fl_button) {
  switch (fl_button) {
    case FL_RIGHT_MOUSE:
      return TMouseButton::mbRight;
    case FL_MIDDLE_MOUSE:
      return TMouseButton::mbMiddle;
    default:
      return TMouseButton::mbLeft;
  }
}

// Reports a press to the control with control-relative coordinates.
void ReportPress(TControl& control, const Fl_Widget& widget) {
  control.MouseDownEvent(ToMouseButton(Fl::event_button()), Fl::event_x() - widget.x(),
                         Fl::event_y() - widget.y());
}

class FltkFormPeer;

// --- the window

class FormWindow : public Fl_Double_Window {
 public:
  FormWindow(TForm& form, const TRect& r)
      : Fl_Double_Window(r.Left, r.Top, r.Width(), r.Height()), form_(form) {
    // The form chose its place (beside the caller); the manager must not move it.
    force_position(1);
    if (form.BorderStyle == TFormBorderStyle::bsNone) border(0);
    box(FL_FLAT_BOX);
    color(ToFlColor(form.Color));
    callback(OnCallback, this);
  }

 protected:
  void draw() override {
    Fl_Double_Window::draw();
    if (!prepared_) {
      // Once the window is on screen, the time until the first tick is idle:
      // open the challenge's font faces then, not on the tick.
      prepared_ = true;
      Fl::add_timeout(0.0, PrepareCanvasFonts);
    }
  }

 private:
  static void PrepareCanvasFonts(void*) { canvas::GlyphCache::Shared().Prepare(TFont().Name); }

  static void OnCallback(Fl_Widget*, void* self) {
    // FLTK calls the window's callback for the manager's close request and for
    // Escape. Only the close request is ours: the form has no key handlers.
    if (Fl::event() == FL_CLOSE) static_cast<FormWindow*>(self)->form_.Close();
  }
  TForm& form_;
  bool prepared_ = false;
};

// --- panels: flat, coloured, an optional centred caption; a press on the
// panel itself (not on a child) goes to the control.

class PanelWidget : public Fl_Group {
 public:
  PanelWidget(TPanel& panel, FltkFormPeer& peer, const TRect& r);
  void Update() {
    caption_ = panel_.Caption();
    redraw();
  }

 protected:
  void draw() override {
    if (damage() & ~FL_DAMAGE_CHILD) {
      draw_box();
      if (!caption_.empty()) {
        // Drawn as one line of literal text: no FLTK '@' symbols, no line breaks.
        fl_push_clip(x(), y(), w(), h());
        fl_font(FL_HELVETICA, FontPixels(panel_));
        fl_color(ToFlColor(panel_.Font.Color));
        const int n = static_cast<int>(caption_.size());
        const double width = fl_width(caption_.c_str(), n);
        const int tx = x() + static_cast<int>((w() - width) / 2);
        const int ty = y() + (h() - fl_height()) / 2 + fl_height() - fl_descent();
        fl_draw(caption_.c_str(), n, tx, ty);
        fl_pop_clip();
      }
    }
    draw_children();
  }
  int handle(int event) override;

 private:
  TPanel& panel_;
  FltkFormPeer& peer_;
  std::string caption_;
};

// --- the image control: shows its bitmap, or nothing (the window's colour)
// until it has one.

class ImageWidget : public Fl_Widget {
 public:
  ImageWidget(TImage& image, const TRect& r)
      : Fl_Widget(r.Left, r.Top, r.Width(), r.Height()), image_(image) {
    box(FL_NO_BOX);
  }
  // Copies the picture as it is now; the canvas may be drawn on again later.
  void Update() {
    auto* bitmap = dynamic_cast<canvas::MemoryBitmap*>(image_.Picture());
    if (!bitmap) return;
    bw_ = bitmap->Width();
    bh_ = bitmap->Height();
    rgb_.resize(static_cast<std::size_t>(bw_) * bh_ * 3);
    const std::uint32_t* px = bitmap->Pixels();
    for (std::size_t i = 0, n = static_cast<std::size_t>(bw_) * bh_; i < n; ++i) {
      PutRgb(&rgb_[i * 3], px[i]);
    }
    redraw();
  }

 protected:
  void draw() override {
    if (rgb_.empty()) return;
    fl_push_clip(x(), y(), w(), h());
    fl_draw_image(rgb_.data(), x(), y(), bw_, bh_, 3);
    fl_pop_clip();
  }
  int handle(int event) override {
    if (event != FL_PUSH) return Fl_Widget::handle(event);
    ReportPress(image_, *this);
    return 1;
  }

 private:
  TImage& image_;
  std::vector<uchar> rgb_;
  int bw_ = 0, bh_ = 0;
};

// --- the answer field

class EditWidget : public Fl_Input {
 public:
  EditWidget(TEdit& edit, const TRect& r) : Fl_Input(r.Left, r.Top, r.Width(), r.Height()) {
    // A thin black line and no 3-D look, like a flat single-border edit.
    box(edit.Flat ? FL_BORDER_BOX : FL_DOWN_BOX);
    color(ToFlColor(edit.Color));
    textfont(FL_HELVETICA);
    textsize(FontPixels(edit));
    textcolor(ToFlColor(edit.Font.Color));
    // FLTK's default limit is 32767 bytes; the answer has none.
    maximum_size(edit.MaxLength > 0 ? edit.MaxLength : INT_MAX);
    // No callback at all: Enter is not ours to handle and passes on unused.
    when(FL_WHEN_NEVER);
  }
};

// --- flat glyph buttons: the parent's colour, the glyph with its bottom-left
// colour transparent, a raised edge under the pointer and a sunken one (with
// the glyph one pixel down and right) while pressed. They never take the
// keyboard focus, so the answer field keeps it.

class FlatButton : public Fl_Widget {
 public:
  FlatButton(TSpeedButton& button, const TRect& r)
      : Fl_Widget(r.Left, r.Top, r.Width(), r.Height()), button_(button) {
    box(FL_NO_BOX);
    clear_visible_focus();
    if (button.ShowHint && !button.Hint.empty()) tooltip(button.Hint.c_str());
  }

 protected:
  void draw() override {
    const int W = w(), H = h();
    if (W <= 0 || H <= 0) return;
    const std::uint32_t face = RgbOf(parent() ? parent()->color() : FL_BACKGROUND_COLOR);
    face_.resize(static_cast<std::size_t>(W) * H * 3);
    for (int i = 0; i < W * H; ++i) PutRgb(&face_[static_cast<std::size_t>(i) * 3], face);
    auto put = [&](int px, int py, std::uint32_t rgb) {
      if (px >= 0 && py >= 0 && px < W && py < H) {
        PutRgb(&face_[(static_cast<std::size_t>(py) * W + px) * 3], rgb);
      }
    };
    const bool down = pressed_ && inside_;
    if (down || hover_) {
      const std::uint32_t lit = down ? kShadow : kHighlight, dark = down ? kHighlight : kShadow;
      for (int i = 0; i < W; ++i) put(i, 0, lit), put(i, H - 1, dark);
      for (int i = 0; i < H; ++i) put(0, i, lit), put(W - 1, i, dark);
    }
    if (const ui::Picture* g = button_.Glyph) {
      const std::uint32_t transparent =
          g->pixels[static_cast<std::size_t>(g->height - 1) * g->width];
      const int ox = (W - g->width) / 2 + (down ? 1 : 0);
      const int oy = (H - g->height) / 2 + (down ? 1 : 0);
      for (int gy = 0; gy < g->height; ++gy) {
        for (int gx = 0; gx < g->width; ++gx) {
          const std::uint32_t p =
              g->pixels[static_cast<std::size_t>(gy) * g->width + gx] & 0xFFFFFF;
          if (p != (transparent & 0xFFFFFF)) put(ox + gx, oy + gy, p);
        }
      }
    }
    fl_draw_image(face_.data(), x(), y(), W, H, 3);
  }

  int handle(int event) override {
    switch (event) {
      case FL_ENTER:
        SetLook(true, pressed_, true);
        return 1;
      case FL_LEAVE:
        SetLook(false, pressed_, inside_);
        return 1;
      case FL_PUSH:
        // Only the left button presses a speed button.
        if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
        SetLook(true, true, true);
        return 1;
      case FL_DRAG:
        if (pressed_) SetLook(hover_, true, Fl::event_inside(this) != 0);
        return 1;
      case FL_RELEASE: {
        const bool click = pressed_ && Fl::event_inside(this);
        SetLook(Fl::event_inside(this) != 0, false, true);
        // The click may close the form or open the modal error box: nothing
        // of this widget is touched after it.
        if (click) button_.ClickEvent();
        return 1;
      }
      case FL_FOCUS:
      case FL_UNFOCUS:
        return 0;
      default:
        return Fl_Widget::handle(event);
    }
  }

 private:
  void SetLook(bool hover, bool pressed, bool inside) {
    if (hover == hover_ && pressed == pressed_ && inside == inside_) return;
    hover_ = hover;
    pressed_ = pressed;
    inside_ = inside;
    redraw();
  }
  TSpeedButton& button_;
  std::vector<uchar> face_;
  bool hover_ = false, pressed_ = false, inside_ = true;
};

// An FLTK image of a picture with a transparency mask (the program's icon).
std::unique_ptr<Fl_RGB_Image> IconImage(const ui::Picture& p, std::vector<uchar>* storage) {
  storage->resize(static_cast<std::size_t>(p.width) * p.height * 4);
  for (int i = 0; i < p.width * p.height; ++i) {
    uchar* o = &(*storage)[static_cast<std::size_t>(i) * 4];
    PutRgb(o, p.pixels[i]);
    o[3] = p.mask && p.mask[i] ? 0 : 255;
  }
  return std::make_unique<Fl_RGB_Image>(storage->data(), p.width, p.height, 4);
}

// --- the peer

class FltkFormPeer : public FormPeer {
 public:
  explicit FltkFormPeer(TForm& form) : form_(form) {
    Fl_Group::current(nullptr);
    window_ = std::make_unique<FormWindow>(form, form.BoundsRect());
    window_->end();
    window_->label(form.Caption().c_str());
    if (Application && !Application->Title.empty()) window_->xclass(Application->Title.c_str());
    SetIcons();
    Fl_Tooltip::delay(kTooltipDelay);
    Fl_Tooltip::size(PointsToPixels(form.Font.Size, form.PixelsPerInch()));
    for (TControl* control : form.Controls()) AddWidget(*control);
  }

  ~FltkFormPeer() override {
    Fl::remove_timeout(RetryFocus, this);
    window_.reset();
  }

  void Show() override {
    window_->show();
    x11::SetOwnerProperties(*window_);
  }

  void Hide() override {
    Fl::remove_timeout(RetryFocus, this);
    window_->hide();
    x11::Sync();
  }

  void ControlChanged(TControl& control) override {
    if (&control == &form_) {
      const TRect& r = form_.BoundsRect();
      window_->resize(r.Left, r.Top, r.Width(), r.Height());
      window_->copy_label(form_.Caption().c_str());
      return;
    }
    Fl_Widget* widget = WidgetOf(control);
    if (!widget) return;
    const TRect r = control.FormRect();
    widget->resize(r.Left, r.Top, r.Width(), r.Height());
    if (auto* panel = dynamic_cast<PanelWidget*>(widget)) panel->Update();
    window_->redraw();
  }

  void Invalidate(TControl& control) override {
    if (auto* image = dynamic_cast<ImageWidget*>(WidgetOf(control))) image->Update();
  }

  void SetFocus(TWinControl& control) override {
    Fl_Widget* widget = WidgetOf(control);
    if (widget) widget->take_focus();
    if (window_->shown()) {
      focus_retries_ = kFocusRetries;
      Fl::remove_timeout(RetryFocus, this);
      RetryFocus(this);
    }
  }

  std::string EditText(const TEdit& edit) const override {
    auto* input = dynamic_cast<Fl_Input*>(WidgetOf(edit));
    if (!input || !input->value()) return {};
    return std::string(input->value(), static_cast<std::size_t>(input->size()));
  }

  void SetEditText(TEdit& edit, const std::string& text) override {
    if (auto* input = dynamic_cast<Fl_Input*>(WidgetOf(edit))) {
      input->value(text.data(), static_cast<int>(text.size()));
    }
  }

  void ReleaseCapture() override {
    // The press grabbed the pointer for us. A window manager's move needs it
    // free; our own move needs it kept, or the motion would go elsewhere.
    wm_move_ = x11::WmCanMove();
    if (wm_move_) x11::UngrabPointer();
    wm_move_known_ = true;
  }

  void Perform(unsigned msg, std::uintptr_t wparam, std::intptr_t) override {
    if (msg != WM_SYSCOMMAND || wparam != SC_DRAGMOVE) return;
    if (!wm_move_known_) wm_move_ = x11::WmCanMove();
    wm_move_known_ = false;
    if (wm_move_) {
      // The manager owns the pointer now and FLTK never sees this button's
      // release: forget the press, or later motion would count as a drag.
      x11::StartWmMove(*window_, Fl::event_x_root(), Fl::event_y_root(), Fl::event_button());
      Fl::pushed(nullptr);
      return;
    }
    drag_ = {true, Fl::event_x_root(), Fl::event_y_root(), window_->x(), window_->y()};
  }

  // From a panel while its button is down: our own move, with no window manager.
  void DragMotion() {
    if (!drag_.active) return;
    window_->position(drag_.window_x + Fl::event_x_root() - drag_.pointer_x,
                      drag_.window_y + Fl::event_y_root() - drag_.pointer_y);
  }
  void DragEnd() { drag_.active = false; }

 private:
  struct Drag {
    bool active = false;
    int pointer_x = 0, pointer_y = 0, window_x = 0, window_y = 0;
  };

  Fl_Widget* WidgetOf(const TControl& control) const {
    auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
  }

  void AddWidget(TControl& control) {
    Fl_Group* parent = window_.get();
    if (control.Parent() && control.Parent() != &form_) {
      parent = dynamic_cast<Fl_Group*>(WidgetOf(*control.Parent()));
      if (!parent) return;
    }
    const TRect r = control.FormRect();
    Fl_Widget* widget = nullptr;
    Fl_Group::current(nullptr);
    if (auto* panel = dynamic_cast<TPanel*>(&control)) {
      widget = new PanelWidget(*panel, *this, r);
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
      auto* input = new EditWidget(*edit, r);
      const std::string text = edit->Text();  // what was set before the peer existed
      input->value(text.data(), static_cast<int>(text.size()));
      widget = input;
    } else if (auto* image = dynamic_cast<TImage*>(&control)) {
      auto* view = new ImageWidget(*image, r);
      view->Update();
      widget = view;
    } else if (auto* button = dynamic_cast<TSpeedButton*>(&control)) {
      widget = new FlatButton(*button, r);
    } else {
      return;
    }
    parent->add(widget);  // the group owns it from here
    widgets_[&control] = widget;
  }

  void SetIcons() {
    std::vector<uchar> small_pixels, large_pixels;
    auto small_icon = IconImage(ui::AppIcon16(), &small_pixels);
    auto large_icon = IconImage(ui::AppIcon32(), &large_pixels);
    const Fl_RGB_Image* icons[] = {small_icon.get(), large_icon.get()};
    window_->icons(icons, 2);  // FLTK keeps copies
  }

  static void RetryFocus(void* self) {
    auto* peer = static_cast<FltkFormPeer*>(self);
    if (x11::FocusWindow(*peer->window_) || --peer->focus_retries_ <= 0) return;
    Fl::add_timeout(kFocusRetrySeconds, RetryFocus, self);
  }

  TForm& form_;
  std::unique_ptr<FormWindow> window_;
  std::unordered_map<const TControl*, Fl_Widget*> widgets_;
  Drag drag_;
  bool wm_move_ = false, wm_move_known_ = false;
  int focus_retries_ = 0;
};

PanelWidget::PanelWidget(TPanel& panel, FltkFormPeer& peer, const TRect& r)
    : Fl_Group(r.Left, r.Top, r.Width(), r.Height()), panel_(panel), peer_(peer) {
  end();
  box(FL_FLAT_BOX);
  color(ToFlColor(panel.Color));
  caption_ = panel.Caption();
}

int PanelWidget::handle(int event) {
  switch (event) {
    case FL_PUSH:
      if (Fl_Group::handle(event)) return 1;  // a child of the bar took it
      ReportPress(panel_, *this);
      return 1;
    case FL_DRAG:
      peer_.DragMotion();
      return 1;
    case FL_RELEASE:
      peer_.DragEnd();
      return 1;
    default:
      return Fl_Group::handle(event);
  }
}

// --- the error box: icon, text, OK, in the window's own colours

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

std::unique_ptr<FormPeer> MakeFormPeer(TForm& form) { return std::make_unique<FltkFormPeer>(form); }

void ShowErrorBox(const std::string& title, const std::string& text, int ppi) {
  auto px = [ppi](int v) { return (v * ppi + 48) / 96; };
  const int font = PointsToPixels(9, ppi);
  const int icon = px(32), margin = px(12), gap = px(12);
  const int button_w = px(75), button_h = px(23);

  fl_font(FL_HELVETICA, font);
  int tw = px(320), th = 0;  // wrap long texts at this width
  fl_measure(text.c_str(), tw, th, 0);
  tw = std::max(tw, px(120));
  th = std::max(th, icon);
  const int W = std::max(margin + icon + gap + tw + margin, button_w + 2 * margin);
  const int H = margin + th + gap + button_h + margin;

  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_work_area(sx, sy, sw, sh, 0);
  Fl_Group::current(nullptr);
  Fl_Window box(sx + (sw - W) / 2, sy + (sh - H) / 2, W, H);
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
