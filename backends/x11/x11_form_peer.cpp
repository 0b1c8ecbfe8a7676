// A form on our own X window: the peer builds one widget per control, keeps
// them in step with the controls and carries out the form's actions.
// What this backend honours of the widget layer:
//   form           bounds, Caption (the window title; the main form goes by the
//                  application's Title), Color, BorderStyle, close requests, the
//                  monitors' changes (RandR, _NET_WORKAREA), where it is now
//   TPanel         bounds, Caption, Color, Font (Name, Size, Style, Color), OnMouseDown
//   TImage         bounds, the picture, OnMouseDown
//   TEdit          bounds, Text, Color, Font (Name, Size, Style, Color), Flat, MaxLength
//   TSpeedButton   bounds, Glyph, TSpeedButton's look and clicks
//   every control  Hint with ShowHint; focus; BeginUserMove, with or without a window manager
#include "backends/x11/x11_form_peer.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "backends/x11/x11_controls.h"
#include "backends/x11/x11_desktop.h"
#include "backends/x11/x11_state.h"
#include "backends/x11/x11_tooltip.h"
#include "backends/x11/x11_widget.h"
#include "backends/x11/x11_window_actions.h"
#include "forms/forms.h"
#include "ui/pictures.h"

namespace bq::x11 {

namespace {

// How often and how long to retry giving the keyboard focus to a window that
// is not viewable yet (the window manager is still mapping it), and keeping
// its place once the manager has placed it.
constexpr long kRetryMs = 20;
constexpr int kRetries = 100;

class FormPeerImpl;
std::vector<FormPeerImpl*> g_peers;  // every form's, in creation order

class FormPeerImpl : public X11FormPeer {
 public:
  FormPeerImpl(State& state, Faces& faces, TForm& form) : state_(state), faces_(faces), form_(form) {
    g_peers.push_back(this);
    const TRect& r = form.BoundsRect();
    window_ = std::make_unique<TopLevel>(state, r, RgbOf(form.Color), false);
    WindowLook look;
    look.name = WindowName();
    if (Application) look.class_name = Application->Title;
    look.borderless = form.BorderStyle == TFormBorderStyle::bsNone;
    SetTopLevelProperties(state, window_->Id(), r, look);
    for (TControl* control : form.Controls()) AddWidget(*control);
    // The desktop's sans at the form's size, as the tooltips of the program
    // on Linux have always been.
    TFont tip_font;
    tip_font.Name = "sans";
    tip_font.Size = form.Font.Size;
    tip_font.Style = TFontStyles();
    tooltips_ = std::make_unique<Tooltips>(state, *window_, faces, tip_font);
    window_->on_hover = [this](Widget* w) { tooltips_->Hover(w); };
    window_->on_press = [this] { tooltips_->Hide(); };
    window_->on_close = [this] { form_.Close(); };
    window_->on_painted = [this] { StartKeepingPlace(); };
    // 100 KB of icon rows, which the manager reads as it maps the window.
    window_->WhenPainted([this] {
      const ui::PictureSizes icons = ui::AppIcons();
      SetIcons(state_, window_->Id(), icons.sizes, icons.count);
    });
    window_->on_key = [this](XKeyEvent& event) { return FormKey(event); };
  }

  ~FormPeerImpl() override {
    g_peers.erase(std::find(g_peers.begin(), g_peers.end(), this));
    state_.loop.Cancel(focus_timer_);
    state_.loop.Cancel(place_timer_);
    tooltips_.reset();
    window_.reset();
  }

  TopLevel& Window() override { return *window_; }
  const FieldWidget* Field() const override { return field_; }

  void PrepareFirstPaint() override {
    if (window_->Painted()) return;
    for (auto& [control, widget] : widgets_) {
      if (auto* panel = dynamic_cast<PanelWidget*>(widget)) panel->Prepare();
    }
    if (field_) field_->Prepare();
    window_->PaintPending();
  }

  void Show() override {
    const TRect& r = form_.BoundsRect();
    window_->NoteOrigin(r.Left, r.Top);
    window_->Map();
    XFlush(state_.display);
  }

  void Hide() override {
    state_.loop.Cancel(focus_timer_);
    state_.loop.Cancel(place_timer_);
    focus_timer_ = place_timer_ = 0;
    tooltips_->Hide();
    window_->Unmap();
    XSync(state_.display, False);
  }

  void ControlChanged(TControl& control) override {
    if (&control == &form_) {
      const TRect& r = form_.BoundsRect();
      XMoveWindow(state_.display, window_->Id(), r.Left, r.Top);
      if (r.Width() != window_->Width() || r.Height() != window_->Height()) {
        window_->Resize(r.Width(), r.Height());
      }
      SetWindowName(state_, window_->Id(), WindowName());
      return;
    }
    Widget* widget = WidgetOf(control);
    if (!widget) return;
    widget->SetRect(control.FormRect());
    if (auto* panel = dynamic_cast<PanelWidget*>(widget)) panel->Update();
  }

  void Invalidate(TControl& control) override {
    Widget* widget = WidgetOf(control);
    if (auto* image = dynamic_cast<ImageWidget*>(widget)) {
      image->Update();
      // A new picture goes on screen at once, ahead of whatever else the
      // handler asked for.
      window_->PaintPending();
      XFlush(state_.display);
    } else if (widget) {
      widget->Invalidate();
    }
  }

  void SetFocus(TWinControl& control) override {
    window_->SetFocus(WidgetOf(control));
    // The window's X focus once it is viewable, retried from the loop so that
    // what the handler draws is not held up; only until the window first has
    // it: one the user has since left for another window is not taken back.
    if (window_->HadFocus()) return;
    state_.loop.Cancel(focus_timer_);
    focus_retries_ = kRetries;
    focus_timer_ = state_.loop.After(0, [this] { RetryFocus(); });
  }

  std::string EditText(const TEdit& edit) const override {
    return field_ && WidgetOf(edit) == field_ ? field_->Text() : std::string();
  }

  void SetEditText(TEdit& edit, const std::string& text) override {
    if (field_ && WidgetOf(edit) == field_) field_->SetText(text);
  }

  void BeginUserMove() override {
    const Pointer& p = window_->LastPress();
    tooltips_->Hide();
    window_->BeginDrag(p.x_root, p.y_root, static_cast<int>(p.button), WmCanMove(state_));
  }

  TPoint ScreenOrigin() const override {
    if (const auto outer = OuterRect(state_, window_->Id())) return {outer->Left, outer->Top};
    return {form_.Left(), form_.Top()};
  }

  TForm& Form() const { return form_; }

 private:
  // Tab and Shift+Tab go round the tab order; Space and Enter press a focused
  // button. Everything else (and these, when the form does not use them)
  // goes to the focused control.
  bool FormKey(XKeyEvent& event) {
    if (event.state & (ControlMask | Mod1Mask | Mod4Mask)) return false;
    const KeySym key = XLookupKeysym(&event, 0);
    const bool shift = event.state & ShiftMask;
    if (key == XK_Tab || key == XK_ISO_Left_Tab) {
      return form_.KeyEvent(shift || key == XK_ISO_Left_Tab ? TKeyAction::FocusPrevious
                                                            : TKeyAction::FocusNext);
    }
    if (key == XK_space || key == XK_Return || key == XK_KP_Enter) {
      return form_.KeyEvent(TKeyAction::Press);
    }
    return false;
  }

  // The window's name is what the task bar and the window switcher list. The
  // main form goes by the application's title, as its task-bar button does
  // on Windows; a borderless form's caption has no title bar to show in.
  std::string WindowName() const {
    if (Application && Application->MainForm() == &form_ && !Application->Title.empty()) {
      return Application->Title;
    }
    return form_.Caption();
  }

  Widget* WidgetOf(const TControl& control) const {
    auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
  }

  void AddWidget(TControl& control) {
    const TRect r = control.FormRect();
    Widget* widget = nullptr;
    if (auto* panel = dynamic_cast<TPanel*>(&control)) {
      widget = window_->Add(std::make_unique<PanelWidget>(*panel, r, faces_));
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
      field_ = window_->Add(MakeField(state_, *edit, r, faces_));
      widget = field_;
    } else if (auto* image = dynamic_cast<TImage*>(&control)) {
      widget = window_->Add(std::make_unique<ImageWidget>(*image, r, RgbOf(form_.Color)));
    } else if (auto* button = dynamic_cast<TSpeedButton*>(&control)) {
      widget = window_->Add(std::make_unique<ButtonWidget>(*button, r));
    } else {
      return;
    }
    // Each control shows its own hint when it asks to, whatever its parent says.
    if (control.ShowHint) widget->hint = control.Hint;
    widgets_[&control] = widget;
  }

  void RetryFocus() {
    focus_timer_ = 0;
    if (window_->HadFocus()) return;
    if (FocusWindow(state_, window_->Id()) || --focus_retries_ <= 0) return;
    focus_timer_ = state_.loop.After(kRetryMs, [this] { RetryFocus(); });
  }

  // Not before the first paint: its questions to the server would hold that
  // up, while the manager is still busy mapping the window.
  void StartKeepingPlace() {
    place_retries_ = kRetries;
    place_timer_ = state_.loop.After(0, [this] { RetryPlace(); });
  }

  void RetryPlace() {
    place_timer_ = 0;
    if (KeepPlace(state_, window_->Id(), form_.Left(), form_.Top()) || --place_retries_ <= 0) {
      return;
    }
    place_timer_ = state_.loop.After(kRetryMs, [this] { RetryPlace(); });
  }

  State& state_;
  Faces& faces_;
  TForm& form_;
  std::unique_ptr<TopLevel> window_;
  std::unique_ptr<Tooltips> tooltips_;
  std::unordered_map<const TControl*, Widget*> widgets_;
  FieldWidget* field_ = nullptr;
  Loop::TimerId focus_timer_ = 0, place_timer_ = 0;
  int focus_retries_ = 0, place_retries_ = 0;
};

}  // namespace

std::unique_ptr<X11FormPeer> MakeFormPeer(State& state, Faces& faces, TForm& form) {
  return std::make_unique<FormPeerImpl>(state, faces, form);
}

void TellFormsMonitorsChanged() {
  std::vector<TForm*> forms;
  for (FormPeerImpl* peer : g_peers) forms.push_back(&peer->Form());
  for (TForm* form : forms) {
    // A form's handler may have closed another one (and so freed its peer).
    const bool alive = std::any_of(g_peers.begin(), g_peers.end(),
                                   [&](FormPeerImpl* p) { return &p->Form() == form; });
    if (alive) form->MonitorsChangedEvent();
  }
}

}  // namespace bq::x11
