// The null backend's peer and platform: everything is a line in the log.
// What this backend honours of the widget layer: show and hide, focus, an
// image's or a button's repaint, BeginUserMove and the timers, each logged;
// the answer field's text, held; the monitors' changes and a drag's place,
// as the test makes them. It draws nothing, so no property that only
// changes the look is read.
#include "backends/null/null_platform.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace bq::null {

namespace {

std::string Hex(std::uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

class NullFormPeer : public FormPeer {
 public:
  NullFormPeer(NullPlatform& platform, TForm& form) : p_(platform), form_(form) {
    p_.forms_.push_back(&form_);
  }
  ~NullFormPeer() override {
    p_.forms_.erase(std::find(p_.forms_.begin(), p_.forms_.end(), &form_));
  }
  void Show() override { p_.log.push_back("show"); }
  void Hide() override { p_.log.push_back("hide"); }
  void ControlChanged(TControl& c) override {
    if (&c == &form_) p_.dragged_to.reset();  // where the form puts it now
  }
  void Invalidate(TControl& c) override { p_.log.push_back("invalidate " + c.Name()); }
  void SetFocus(TWinControl& c) override { p_.log.push_back("focus " + c.Name()); }
  std::string EditText(const TEdit& edit) const override {
    auto it = p_.edit_texts.find(&edit);
    return it == p_.edit_texts.end() ? std::string() : it->second;
  }
  void SetEditText(TEdit& edit, const std::string& text) override { p_.edit_texts[&edit] = text; }
  void BeginUserMove() override { p_.log.push_back("begin move"); }
  TPoint ScreenOrigin() const override {
    return p_.dragged_to.value_or(TPoint{form_.Left(), form_.Top()});
  }

 private:
  NullPlatform& p_;
  TForm& form_;
};

void NullPlatform::FireTimers() {
  for (TTimer* t : EnabledTimers()) t->TimerEvent();
}

std::vector<TTimer*> NullPlatform::EnabledTimers() const {
  std::vector<TTimer*> out;
  for (TTimer* t : timers_) {
    if (t->Enabled()) out.push_back(t);
  }
  return out;
}

void NullPlatform::Type(TEdit& edit, const std::string& text) { edit.SetText(edit.Text() + text); }

CannotShow NullPlatform::Connect() {
  log.push_back("connect");
  return on_connect;
}

CannotShow NullPlatform::ReadyToShow() {
  log.push_back("ready");
  return on_ready;
}

std::unique_ptr<FormPeer> NullPlatform::CreateFormPeer(TForm& form) {
  return std::make_unique<NullFormPeer>(*this, form);
}

void NullPlatform::ChangeMonitors(std::vector<TMonitor> now) {
  monitors = std::move(now);
  for (TForm* form : std::vector<TForm*>(forms_)) form->MonitorsChangedEvent();
}

std::unique_ptr<TBitmap> NullPlatform::CreateBitmap(int width, int height) {
  log.push_back("bitmap " + std::to_string(width) + "x" + std::to_string(height));
  return std::make_unique<NullBitmap>(width, height, ppi);
}

void NullPlatform::TimerChanged(TTimer& timer) {
  if (timer.Enabled()) {
    if (std::find(timers_.begin(), timers_.end(), &timer) == timers_.end()) {
      timers_.push_back(&timer);
    }
    log.push_back("timer " + timer.Name() + " on " + std::to_string(timer.Interval()));
  } else {
    timers_.erase(std::remove(timers_.begin(), timers_.end(), &timer), timers_.end());
    log.push_back("timer " + timer.Name() + " off");
  }
}

void NullPlatform::RunMessageLoop() {
  log.push_back("loop");
  if (on_loop) on_loop();
}

void NullPlatform::Terminate() {
  terminated = true;
  log.push_back("terminate");
}

void NullPlatform::ShowErrorDialog(const std::string& title, const std::string& text) {
  log.push_back("error " + title + ": " + text);
}

std::optional<TRect> NullPlatform::GetWindowRect(WindowHandle window) {
  auto it = windows.find(window);
  if (window == 0 || it == windows.end()) return std::nullopt;
  return it->second;
}

void NullPlatform::SetForegroundWindow(WindowHandle window) {
  if (window == 0 || !windows.count(window)) return;  // no target, or gone
  log.push_back("foreground " + Hex(window));
}

}  // namespace bq::null
