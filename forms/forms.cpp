// The widget layer's portable half: properties, ownership, scaling, the close
// protocol and the application object. Everything native goes through Platform.
#include "forms/forms.h"

#include <algorithm>
#include <cstdint>

namespace bq {

TApplication* Application = nullptr;

namespace {

Platform* CurrentPlatform() { return Application ? &Application->GetPlatform() : nullptr; }

// value * num / den, rounding halves away from zero.
int MulDiv(int value, int num, int den) {
  const long long n = static_cast<long long>(value) * num;
  return static_cast<int>(n >= 0 ? (n + den / 2) / den : -((-n + den / 2) / den));
}

}  // namespace

// --- TControl

TControl::TControl(TWinControl* parent, std::string name)
    : TComponent(std::move(name)), parent_(parent) {}

TForm* TControl::OwnerForm() const {
  const TControl* c = this;
  while (c->parent_) c = c->parent_;
  return const_cast<TForm*>(dynamic_cast<const TForm*>(c));
}

void TControl::SetBounds(int left, int top, int width, int height) {
  bounds_ = {left, top, left + width, top + height};
  Changed();
}

TRect TControl::FormRect() const {
  TRect r = bounds_;
  for (const TControl* p = parent_; p && p->parent_; p = p->parent_) {
    r.Left += p->Left();
    r.Right += p->Left();
    r.Top += p->Top();
    r.Bottom += p->Top();
  }
  return r;
}

void TControl::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Changed();
}

void TControl::Changed() {
  TForm* form = OwnerForm();
  if (form && form->Peer()) form->Peer()->ControlChanged(*this);
}

void TControl::MouseDownEvent(TMouseButton button, int x, int y) {
  if (OnMouseDown && Application) Application->Guard([&] { OnMouseDown(button, x, y); });
}

TWinControl::TWinControl(TWinControl* parent, std::string name)
    : TControl(parent, std::move(name)) {
  if (parent) Font = parent->Font;
}

void TWinControl::SetFocus() {
  TForm* form = OwnerForm();
  if (!form) return;
  form->SetActive(this);
  if (form->Peer()) form->Peer()->SetFocus(*this);
}

bool TWinControl::Focused() const {
  const TForm* form = OwnerForm();
  return form && form->ActiveControl() == this;
}

void TWinControl::FocusEvent() {
  if (TForm* form = OwnerForm()) form->SetActive(this);
}

// --- TImage

TCanvas& TImage::Canvas() {
  if (!picture_) picture_ = CurrentPlatform()->CreateBitmap(Width(), Height());
  return picture_->Canvas();
}

void TImage::Invalidate() {
  TForm* form = OwnerForm();
  if (form && form->Peer()) form->Peer()->Invalidate(*this);
}

// --- TEdit

std::string TEdit::Text() const {
  TForm* form = OwnerForm();
  return form && form->Peer() ? form->Peer()->EditText(*this) : text_;
}

void TEdit::SetText(std::string text) {
  TForm* form = OwnerForm();
  if (form && form->Peer()) {
    form->Peer()->SetEditText(*this, text);
  }
  text_ = std::move(text);
}

// --- TTimer

TTimer::~TTimer() {
  if (enabled_) {
    enabled_ = false;
    if (Platform* p = CurrentPlatform()) p->TimerChanged(*this);
  }
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (Platform* p = CurrentPlatform()) p->TimerChanged(*this);
}

void TTimer::SetInterval(int ms) {
  if (interval_ == ms) return;
  interval_ = ms;
  if (Platform* p = CurrentPlatform(); p && enabled_) p->TimerChanged(*this);
}

void TTimer::TimerEvent() {
  if (enabled_ && OnTimer && Application) Application->Guard(OnTimer);
}

// --- TForm

TForm::TForm(std::string name) : TWinControl(nullptr, std::move(name)) {}

TForm::~TForm() {
  // The native side goes first, while the controls it shows still exist.
  peer_.reset();
  components_.clear();
}

TTimer* TForm::MakeTimer(std::string name) {
  auto owned = std::make_unique<TTimer>(std::move(name));
  TTimer* raw = owned.get();
  components_.push_back(std::move(owned));
  return raw;
}

std::vector<TControl*> TForm::Controls() const {
  std::vector<TControl*> out;
  for (const auto& c : components_) {
    if (auto* control = dynamic_cast<TControl*>(c.get())) out.push_back(control);
  }
  return out;
}

void TForm::ScaleForPixelsPerInch(int ppi) {
  if (ppi == ppi_ || ppi <= 0) return;
  // Scale edges, not sizes, so that neighbouring controls still meet exactly
  // (at 144 ppi the 280 x 104 image becomes 420 x 156, the strips 5 and 4).
  const int from = ppi_;
  auto conv = [&](int v) { return MulDiv(v, ppi, from); };
  for (TControl* c : Controls()) {
    const TRect r = c->BoundsRect();
    const int left = conv(r.Left), top = conv(r.Top);
    c->SetBounds(left, top, conv(r.Right) - left, conv(r.Bottom) - top);
  }
  const TRect f = BoundsRect();
  SetBounds(f.Left, f.Top, conv(f.Width()), conv(f.Height()));
  ppi_ = ppi;
}

std::vector<TWinControl*> TForm::TabOrderList() const {
  std::vector<TWinControl*> out;
  const std::vector<TControl*> controls = Controls();
  // Depth first: each parent's own controls by TabOrder (creation order
  // among equals), each followed by its controls in turn.
  auto walk = [&](auto&& self, const TWinControl* parent) -> void {
    std::vector<TWinControl*> children;
    for (TControl* c : controls) {
      auto* win = dynamic_cast<TWinControl*>(c);
      if (!win || win->Parent() != parent) continue;
      // After every one with the same place or before: equals keep creation order.
      children.insert(
          std::find_if(children.begin(), children.end(),
                       [&](const TWinControl* o) { return o->TabOrder > win->TabOrder; }),
          win);
    }
    for (TWinControl* child : children) {
      if (child->TabStop) out.push_back(child);
      self(self, child);
    }
  };
  walk(walk, this);
  return out;
}

void TForm::SetActive(TWinControl* control) {
  if (active_ == control) return;
  TWinControl* left = active_;
  active_ = control;
  if (!peer_) return;
  for (TWinControl* c : {left, control}) {
    if (auto* button = dynamic_cast<TSpeedButton*>(c)) peer_->Invalidate(*button);
  }
}

void TForm::SelectNext(bool forward) {
  const std::vector<TWinControl*> order = TabOrderList();
  if (order.empty()) return;
  const auto at = std::find(order.begin(), order.end(), active_);
  std::size_t next = 0;
  if (at == order.end()) {
    next = forward ? 0 : order.size() - 1;
  } else {
    const std::size_t i = static_cast<std::size_t>(at - order.begin());
    next = forward ? (i + 1) % order.size() : (i + order.size() - 1) % order.size();
  }
  order[next]->SetFocus();
}

bool TForm::KeyEvent(TKeyAction action) {
  switch (action) {
    case TKeyAction::FocusNext:
    case TKeyAction::FocusPrevious:
      SelectNext(action == TKeyAction::FocusNext);
      return true;
    case TKeyAction::Press:
      if (auto* button = dynamic_cast<TSpeedButton*>(active_)) {
        button->ClickEvent();
        return true;
      }
      return false;
  }
  return false;
}

void TForm::Show() {
  if (!peer_) peer_ = CurrentPlatform()->CreateFormPeer(*this);
  // Chosen before the window appears, so that its first keys already go to
  // the control: the first of the tab order.
  if (!active_) {
    const std::vector<TWinControl*> order = TabOrderList();
    if (!order.empty()) active_ = order.front();
  }
  visible_ = true;
  peer_->Show();
  if (active_) peer_->SetFocus(*active_);
}

void TForm::Hide() {
  visible_ = false;
  if (peer_) peer_->Hide();
}

void TForm::Close() {
  if (closing_) return;
  TCloseAction action = TCloseAction::caHide;
  if (OnClose && Application) Application->Guard([&] { OnClose(action); });
  if (action == TCloseAction::caNone) return;
  closing_ = true;
  Hide();
  if (Application && Application->MainForm() == this) Application->Terminate();
  closing_ = false;
}

void TForm::MonitorsChangedEvent() {
  if (!peer_ || !visible_) return;
  const TPoint at = peer_->ScreenOrigin();
  const TRect r = BoundsRect();
  if (at.X != r.Left || at.Y != r.Top) SetBounds(at.X, at.Y, r.Width(), r.Height());
  if (OnMonitorsChanged && Application) Application->Guard(OnMonitorsChanged);
}

void TForm::Perform(unsigned msg, std::uintptr_t wparam, std::intptr_t) {
  if (msg == WM_SYSCOMMAND && wparam == SC_DRAGMOVE && peer_) peer_->BeginUserMove();
}

// --- TApplication

std::string TApplication::ParamStr(std::size_t index) const {
  return index < Params.size() ? Params[index] : std::string();
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  TForm* raw = form.get();
  forms_.push_back(std::move(form));
  if (!main_form_) main_form_ = raw;
  raw->ScaleForPixelsPerInch(platform_.ScreenPixelsPerInch());
  if (raw->OnCreate) Guard(raw->OnCreate);
}

void TApplication::Run() {
  if (!main_form_) return;
  // Once shown it is not shown again: a close since then stands.
  if (!main_form_->Peer()) main_form_->Show();
  platform_.RunMessageLoop();
}

void TApplication::Terminate() { platform_.Terminate(); }

std::string TApplication::ExceptionText(const std::string& message) {
  std::string text = message;
  // Like the classic dialog: a full stop unless the text already ends in punctuation.
  if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

void TApplication::ShowException(const std::string& message) {
  platform_.ShowErrorDialog(Title, ExceptionText(message));
}

}  // namespace bq
