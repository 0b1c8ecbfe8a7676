// A form on FLTK: the peer builds one widget per control (fltk_controls.h),
// keeps them in step with the controls and carries out the form's actions.
// What this backend honours of the widget layer:
//   form           bounds, Caption (the window title; the main form goes by the
//                  application's Title), Color, BorderStyle, close requests
//   TPanel         bounds, Caption, Color, Font (Name, Size, Style, Color), OnMouseDown
//   TImage         bounds, the picture, OnMouseDown
//   TEdit          bounds, Text, Color, Font (Name, Size, Style, Color), Flat, MaxLength
//   TSpeedButton   bounds, Glyph, TSpeedButton's look and clicks
//   every control  Hint with ShowHint; focus; BeginUserMove, with or without a window manager
#include "backends/fltk/fltk_form_peer.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Tooltip.H>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backends/fltk/fltk_controls.h"
#include "backends/fltk/x11_display.h"
#include "backends/fltk/x11_hang_watch.h"
#include "backends/fltk/x11_window.h"
#include "ui/pictures.h"

namespace bq::fltk {

namespace {

// How long the pointer rests on a control before its tooltip shows.
constexpr float kTooltipDelay = 0.5f;
// How often and how long to retry giving the keyboard focus to a window that
// is not viewable yet (the window manager is still mapping it).
constexpr double kFocusRetrySeconds = 0.02;
constexpr int kFocusRetries = 100;

// An FLTK image of a picture with a transparency mask (the program's icon).
std::unique_ptr<Fl_RGB_Image> IconImage(const Picture& p, std::vector<uchar>* storage) {
  storage->resize(static_cast<std::size_t>(p.width) * p.height * 4);
  for (int i = 0; i < p.width * p.height; ++i) {
    uchar* o = &(*storage)[static_cast<std::size_t>(i) * 4];
    o[0] = static_cast<uchar>(p.pixels[i] >> 16);
    o[1] = static_cast<uchar>(p.pixels[i] >> 8);
    o[2] = static_cast<uchar>(p.pixels[i]);
    o[3] = p.mask && p.mask[i] ? 0 : 255;
  }
  return std::make_unique<Fl_RGB_Image>(storage->data(), p.width, p.height, 4);
}

class FltkFormPeer : public FormPeer {
 public:
  explicit FltkFormPeer(TForm& form) : form_(form) {
    Fl_Group::current(nullptr);
    window_ = std::make_unique<FormWindow>(form, form.BoundsRect());
    window_->end();
    window_->copy_label(WindowName().c_str());
    if (Application && !Application->Title.empty()) window_->xclass(Application->Title.c_str());
    SetIcons();
    Fl_Tooltip::delay(kTooltipDelay);
    Fl_Tooltip::size(PointsToPixels(form.Font.Size, form.PixelsPerInch()));
    for (TControl* control : form.Controls()) AddWidget(*control);
  }

  ~FltkFormPeer() override {
    Fl::remove_timeout(RetryFocus, this);
    Fl::remove_timeout(RetryPlace, this);
    window_.reset();
  }

  void Show() override {
    window_->show();
    x11::WatchWindowForHang(*window_);
    x11::MoveTo(*window_, form_.Left(), form_.Top());
    place_retries_ = kFocusRetries;
    Fl::add_timeout(kFocusRetrySeconds, RetryPlace, this);
    x11::ShowInTaskbar(*window_);
    x11::SetOwnerProperties(*window_);
  }

  void Hide() override {
    Fl::remove_timeout(RetryFocus, this);
    Fl::remove_timeout(RetryPlace, this);
    window_->hide();
    x11::Sync();
  }

  void ControlChanged(TControl& control) override {
    if (&control == &form_) {
      const TRect& r = form_.BoundsRect();
      window_->resize(r.Left, r.Top, r.Width(), r.Height());
      window_->copy_label(WindowName().c_str());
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
    Fl_Widget* widget = WidgetOf(control);
    if (auto* image = dynamic_cast<ImageWidget*>(widget)) {
      image->Update();
      // A new picture goes on screen at once, ahead of whatever else the
      // handler asked for (the focus request's round trips come after it).
      Fl::flush();
    } else if (widget) {
      widget->redraw();
    }
  }

  void SetFocus(TWinControl& control) override {
    Fl_Widget* widget = WidgetOf(control);
    Fl::remove_timeout(RetryFocus, this);
    if (!window_->shown()) {
      if (widget) widget->take_focus();
      return;
    }
    // On screen, the focus (FLTK's and the server's, with their round trips)
    // is given once the handler is done, so that what it draws is not held up.
    focus_widget_ = widget;
    focus_retries_ = kFocusRetries;
    Fl::add_timeout(0.0, RetryFocus, this);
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

  void BeginUserMove() override {
    window_->BeginDrag(Fl::event_x_root(), Fl::event_y_root(), Fl::event_button(),
                       x11::WmCanMove());
  }

 private:
  // The window's name is what the task bar and the window switcher list. The
  // main form goes by the application's title, as its task-bar button does
  // on Windows; a borderless form's caption has no title bar to show in.
  std::string WindowName() const {
    if (Application && Application->MainForm() == &form_ && !Application->Title.empty()) {
      return Application->Title;
    }
    return form_.Caption();
  }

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
      widget = new PanelWidget(*panel, r);
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
      auto* input = new EditWidget(*edit, r);
      const std::string text = edit->Text();  // what was set before the peer existed
      input->value(text.data(), static_cast<int>(text.size()));
      widget = input;
    } else if (auto* image = dynamic_cast<TImage*>(&control)) {
      widget = new ImageWidget(*image, r);
    } else if (auto* button = dynamic_cast<TSpeedButton*>(&control)) {
      widget = new FlatButton(*button, r);
    } else {
      return;
    }
    // Each control shows its own hint when it asks to, whatever its parent says.
    if (control.ShowHint && !control.Hint.empty()) widget->copy_tooltip(control.Hint.c_str());
    parent->add(widget);  // the group owns it from here
    widgets_[&control] = widget;
  }

  void SetIcons() {
    // Every size, 16 to 64 px, into _NET_WM_ICON: the window manager and the
    // panels pick the one their density needs.
    const ui::PictureSizes sizes = ui::AppIcons();
    std::vector<std::vector<uchar>> pixels(static_cast<std::size_t>(sizes.count));
    std::vector<std::unique_ptr<Fl_RGB_Image>> images;
    std::vector<const Fl_RGB_Image*> icons;
    for (int i = 0; i < sizes.count; ++i) {
      images.push_back(IconImage(sizes.sizes[i], &pixels[static_cast<std::size_t>(i)]));
      icons.push_back(images.back().get());
    }
    window_->icons(icons.data(), static_cast<int>(icons.size()));  // FLTK keeps copies
  }

  static void RetryFocus(void* self) {
    auto* peer = static_cast<FltkFormPeer*>(self);
    if (Fl_Widget* widget = std::exchange(peer->focus_widget_, nullptr)) widget->take_focus();
    if (x11::FocusWindow(*peer->window_) || --peer->focus_retries_ <= 0) return;
    Fl::add_timeout(kFocusRetrySeconds, RetryFocus, self);
  }

  static void RetryPlace(void* self) {
    auto* peer = static_cast<FltkFormPeer*>(self);
    // Not before the first paint: its questions to the server would hold
    // that up, while the manager is still busy mapping the window.
    if ((peer->window_->Painted() &&
         x11::KeepPlace(*peer->window_, peer->form_.Left(), peer->form_.Top())) ||
        --peer->place_retries_ <= 0) {
      return;
    }
    Fl::add_timeout(kFocusRetrySeconds, RetryPlace, self);
  }

  TForm& form_;
  std::unique_ptr<FormWindow> window_;
  std::unordered_map<const TControl*, Fl_Widget*> widgets_;
  int focus_retries_ = 0;
  int place_retries_ = 0;
  Fl_Widget* focus_widget_ = nullptr;  // still to be given FLTK's focus
};

}  // namespace

std::unique_ptr<FormPeer> MakeFormPeer(TForm& form) { return std::make_unique<FltkFormPeer>(form); }

}  // namespace bq::fltk
