// The widget layer the form is written against: components and controls that
// hold their designed properties and events, a form that owns them, and the
// application object. Backends realise a form through a FormPeer and report
// the user's actions back through the *Event entry points below.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/canvas.h"
#include "forms/platform.h"
#include "forms/types.h"
#include "ui/pictures.h"

namespace bq {

class TApplication;
class TForm;
class TWinControl;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TFormBorderStyle { bsNone, bsSingle };

using TNotifyEvent = std::function<void()>;
using TMouseEvent = std::function<void(TMouseButton button, int x, int y)>;
using TCloseEvent = std::function<void(TCloseAction& action)>;

// Set by whoever runs the program (the entry routine, or a test).
extern TApplication* Application;

class TComponent {
 public:
  explicit TComponent(std::string name) : name_(std::move(name)) {}
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

class TControl : public TComponent {
 public:
  TControl(TWinControl* parent, std::string name);

  TWinControl* Parent() const { return parent_; }
  TForm* OwnerForm() const;

  // Bounds in pixels, relative to the parent's client area.
  int Left() const { return bounds_.Left; }
  int Top() const { return bounds_.Top; }
  int Width() const { return bounds_.Width(); }
  int Height() const { return bounds_.Height(); }
  const TRect& BoundsRect() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);
  // The control's rectangle in form client coordinates.
  TRect FormRect() const;

  const std::string& Caption() const { return caption_; }  // UTF-8
  void SetCaption(std::string caption);

  // Designed properties, set before the form is shown.
  TAlign Align = TAlign::alNone;
  TColor Color = clBtnFace;
  TFont Font;
  std::string Hint;  // UTF-8
  bool ShowHint = false;
  TMouseEvent OnMouseDown;

  // Backend entry: a mouse button went down over the control.
  void MouseDownEvent(TMouseButton button, int x, int y);

 protected:
  void Changed();

 private:
  TWinControl* parent_;
  TRect bounds_;
  std::string caption_;
};

class TWinControl : public TControl {
 public:
  using TControl::TControl;
  // Keyboard focus; before the form is shown it is remembered as the form's active control.
  void SetFocus();
  int TabOrder = 0;
};

class TPanel : public TWinControl {
 public:
  using TWinControl::TWinControl;
  bool Bevel = false;  // our panels are flat: no bevel at all
};

class TImage : public TControl {
 public:
  using TControl::TControl;
  // The bitmap is made on first use, at the control's size at that moment, and kept.
  TCanvas& Canvas();
  TBitmap* Picture() const { return picture_.get(); }
  // Ask for the picture to be shown again after drawing on it.
  void Invalidate();

 private:
  std::unique_ptr<TBitmap> picture_;
};

class TEdit : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string Text() const;  // UTF-8
  void SetText(std::string text);
  bool Flat = true;   // thin flat border, no 3-D look
  int MaxLength = 0;  // 0: no limit

 private:
  std::string text_;
};

class TSpeedButton : public TControl {
 public:
  using TControl::TControl;
  const ui::Picture* Glyph = nullptr;  // its bottom-left pixel is the transparent colour
  bool Flat = true;
  TNotifyEvent OnClick;
  void ClickEvent();  // backend entry: the button was clicked
};

class TTimer : public TComponent {
 public:
  using TComponent::TComponent;
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }  // milliseconds
  void SetInterval(int ms);
  TNotifyEvent OnTimer;
  void TimerEvent();  // backend entry: the interval elapsed

 private:
  bool enabled_ = false;
  int interval_ = 1000;
};

class TForm : public TWinControl {
 public:
  explicit TForm(std::string name);
  ~TForm() override;

  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSingle;
  TNotifyEvent OnCreate;
  TCloseEvent OnClose;

  // Client size; a borderless form's outer size is the same.
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }

  // Every control and component the form owns, in creation order.
  const std::vector<std::unique_ptr<TComponent>>& Components() const { return components_; }
  std::vector<TControl*> Controls() const;
  TWinControl* ActiveControl() const { return active_; }

  // Designed at 96 pixels per inch; scales every control's edges for `ppi`.
  void ScaleForPixelsPerInch(int ppi);
  int PixelsPerInch() const { return ppi_; }

  void Show();
  bool Visible() const { return visible_; }
  // Runs OnClose; unless it answers caNone, hides the form, and for the main
  // form ends the message loop. Every close route of every backend comes here.
  void Close();
  void Perform(unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
  void ReleaseCapture();

  FormPeer* Peer() const { return peer_.get(); }

 protected:
  template <class T>
  T* Make(TWinControl* parent, std::string name) {
    auto owned = std::make_unique<T>(parent, std::move(name));
    T* raw = owned.get();
    components_.push_back(std::move(owned));
    return raw;
  }
  TTimer* MakeTimer(std::string name);

 private:
  friend class TWinControl;
  std::vector<std::unique_ptr<TComponent>> components_;
  std::unique_ptr<FormPeer> peer_;
  TWinControl* active_ = nullptr;
  int ppi_ = 96;
  bool visible_ = false;
  bool closing_ = false;
};

class TApplication {
 public:
  explicit TApplication(Platform& platform) : platform_(platform) {}
  Platform& GetPlatform() const { return platform_; }

  std::string Title;
  // The arguments as the platform split them; [0] is the program itself.
  std::vector<std::string> Params;
  std::string ParamStr(std::size_t index) const;

  // Creates the form, scales it for the screen and runs its OnCreate. The
  // first form created is the main form.
  template <class T>
  T* CreateForm() {
    auto form = std::make_unique<T>();
    T* raw = form.get();
    AdoptForm(std::move(form));
    return raw;
  }
  TForm* MainForm() const { return main_form_; }

  // Shows the main form and runs the message loop until it closes.
  void Run();
  void Terminate();

  // Runs an event handler; an exception it throws is shown in the error
  // dialog and the program goes on.
  template <class F>
  void Guard(F&& handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowException(e.what());
    } catch (...) {
      ShowException("Unknown error");
    }
  }
  // The error dialog's text: the message with a full stop added.
  static std::string ExceptionText(const std::string& message);
  void ShowException(const std::string& message);

 private:
  void AdoptForm(std::unique_ptr<TForm> form);
  Platform& platform_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* main_form_ = nullptr;
};

}  // namespace bq
