// The widget layer the form is written against: components and controls that
// hold their designed properties and events, a form that owns them, and the
// application object. Backends realise a form through a FormPeer and report
// the user's actions back through the *Event entry points below.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/canvas.h"
#include "forms/picture.h"
#include "forms/platform.h"
#include "forms/types.h"

namespace bq {

class TApplication;
class TForm;
class TWinControl;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// What closing does once OnClose has run: nothing, or hide the form (and for
// the main form end the program).
enum class TCloseAction { caNone, caHide };
enum class TFormBorderStyle { bsNone, bsSingle };
// What the keyboard asks of a form, whatever keys a backend maps onto it (Tab
// and Shift+Tab; Space and Enter): the focus to the next or the previous
// control of the tab order, or a press of the focused button.
enum class TKeyAction { FocusNext, FocusPrevious, Press };

// The window-message vocabulary the design speaks to its form through
// TForm::Perform. Only the move with the mouse is understood.
constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr std::uintptr_t SC_MOVE = 0xF010;
constexpr std::uintptr_t HTCAPTION = 2;
constexpr std::uintptr_t SC_DRAGMOVE = SC_MOVE | HTCAPTION;  // 0xF012: move with the mouse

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

  // Designed properties, set before the form is shown. Every control has a
  // hint; the classes below make public what else they show.
  std::string Hint;  // UTF-8
  bool ShowHint = false;

  // What assistive technology is told beside what the class says
  // (forms/accessible.h). The name: the caption of AccessibleLabel when one
  // is set, else AccessibleName, else the class's own (a panel's caption, a
  // button's hint, a form's application title). AccessibleAction names the
  // press of a control that has one, in the interface's language.
  std::string AccessibleName;  // UTF-8
  const TControl* AccessibleLabel = nullptr;
  std::string AccessibleAction;  // UTF-8

  // Backend entry: a mouse button went down over the control. Runs
  // OnMouseDown where the class offers it.
  void MouseDownEvent(TMouseButton button, int x, int y);

 protected:
  const std::string& Caption() const { return caption_; }  // UTF-8
  void SetCaption(std::string caption);
  TMouseEvent OnMouseDown;

  void Changed();

 private:
  TWinControl* parent_;
  TRect bounds_;
  std::string caption_;
};

// A control with a window of its own: a colour and a font, which the
// controls made inside it start from.
class TWinControl : public TControl {
 public:
  TWinControl(TWinControl* parent, std::string name);
  // Keyboard focus; before the form is shown it is remembered as the form's active control.
  void SetFocus();
  // The form's active control: the one the keys go to while the form has them.
  bool Focused() const;
  // Backend entry: the system gave this control the keyboard focus (a click
  // in the field): it becomes the form's active control, so that Tab goes on
  // from here. The peer is not asked to focus it again.
  void FocusEvent();
  TColor Color = clBtnFace;
  TFont Font;
  // Takes the focus from the keyboard's tab order; a form being shown gives
  // the focus to the first such control unless another was chosen.
  bool TabStop = false;
  // The place among its parent's controls in the tab order, lowest first;
  // equal ones go in creation order. A parent's controls follow the parent.
  int TabOrder = 0;
};

// Flat: a coloured area with no bevel, and an optional caption centred in one line.
class TPanel : public TWinControl {
 public:
  using TControl::Caption;
  using TControl::OnMouseDown;
  using TControl::SetCaption;
  using TWinControl::TWinControl;
};

// Shows its picture; before it has one, its parent's colour.
class TImage : public TControl {
 public:
  using TControl::OnMouseDown;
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
  TEdit(TWinControl* parent, std::string name) : TWinControl(parent, std::move(name)) {
    TabStop = true;
  }
  std::string Text() const;  // UTF-8
  void SetText(std::string text);
  bool Flat = true;   // a thin flat border; false: the sunken 3-D one
  int MaxLength = 0;  // 0: no limit

 private:
  std::string text_;
};

// A flat glyph button: the parent's colour with the glyph centred on it, no
// edge at rest, a raised edge under the pointer, a sunken one (and the glyph
// one pixel down and right) while the left button holds it down. It takes the
// keyboard focus from the tab order, never from the pointer (a click leaves
// the focus in the answer field), and a press of the focused button from the
// keyboard is a click. The behaviour is all here; a backend reports the
// pointer, paints Face() and, while the button is Focused(), the system's
// focus mark round FocusRect().
enum class TButtonEdge { None, Raised, Sunken };

class TSpeedButton : public TWinControl {
 public:
  TSpeedButton(TWinControl* parent, std::string name) : TWinControl(parent, std::move(name)) {
    TabStop = true;
  }
  const Picture* Glyph = nullptr;  // its bottom-left pixel is the transparent colour
  TNotifyEvent OnClick;

  // Backend entries. While Held(), the backend keeps the pointer (a capture
  // or a grab) and reports its moves.
  void MouseEnterEvent();
  void MouseLeaveEvent();  // ignored while held: the moves say where the pointer is
  void MouseMoveEvent(bool inside);
  void PressEvent(TMouseButton button);  // only the left button holds it down
  // The button is let go with the pointer `inside` or not; true when that is
  // a click. The backend frees the pointer, then calls ClickEvent: the
  // handler may close the form or open a modal dialog.
  bool ReleaseEvent(bool inside);
  void CaptureLostEvent();  // the system took the pointer away: no click
  void ClickEvent();        // runs OnClick

  bool Held() const { return held_; }
  TButtonEdge Edge() const;
  // Where the focus mark goes, in the button's own pixels: inside the edge,
  // with a gap that grows with the form's density.
  TRect FocusRect() const;
  // The button as it looks now, Width() x Height() pixels (0x00RRGGBB, top row
  // first). `resolve` turns a colour, system colours included, into a pixel
  // the way the backend shows it.
  std::vector<std::uint32_t> Face(std::uint32_t (*resolve)(TColor)) const;

 private:
  void SetLook(bool hover, bool held);
  bool hover_ = false;  // the pointer is over the button
  bool held_ = false;   // the left button went down on it and is not let go yet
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

  using TControl::Caption;
  using TControl::SetCaption;

  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSingle;
  TNotifyEvent OnCreate;
  TCloseEvent OnClose;
  // The desktop's monitors or their work areas changed while the form is shown.
  TNotifyEvent OnMonitorsChanged;

  // Client size; a borderless form's outer size is the same.
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }

  // Every control and component the form owns, in creation order.
  const std::vector<std::unique_ptr<TComponent>>& Components() const { return components_; }
  std::vector<TControl*> Controls() const;
  TWinControl* ActiveControl() const { return active_; }
  // The controls that take the focus from the keyboard, in tab order.
  std::vector<TWinControl*> TabOrderList() const;
  // The focus to the next (or the previous) control of the tab order after
  // the active one, round from the last to the first.
  void SelectNext(bool forward);
  // Backend entry: a key the form answers (TKeyAction). True when the form
  // acted on it, and the backend then drops the key; false lets the key go
  // on to the focused control (Space types a blank into the answer field;
  // Enter there does nothing).
  bool KeyEvent(TKeyAction action);

  // Designed at 96 pixels per inch; scales every control's edges for `ppi`.
  void ScaleForPixelsPerInch(int ppi);
  int PixelsPerInch() const { return ppi_; }

  void Show();
  // Off screen without a close: no OnClose, and the message loop is not ended.
  void Hide();
  bool Visible() const { return visible_; }
  // Runs OnClose; unless it answers caNone, hides the form, and for the main
  // form ends the message loop. Every close route of every backend comes here.
  void Close();
  // Hands the form a window message as the design writes it. WM_SYSCOMMAND
  // with SC_DRAGMOVE, while a mouse button is down on the form, lets the
  // system move the window with the mouse (FormPeer::BeginUserMove); any
  // other message is ignored.
  void Perform(unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
  // Lets go of the mouse capture, as the design does before a move. The
  // backends' move frees the press's grab itself, so nothing is left to do.
  void ReleaseCapture() {}

  FormPeer* Peer() const { return peer_.get(); }

  // Backend entry: the monitors or their work areas changed (a screen
  // rotated or resized, a monitor added or gone, a panel's space changed).
  // The form's bounds first take the window's place now (the user may have
  // moved it since); then OnMonitorsChanged runs.
  void MonitorsChangedEvent();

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
  // The active control becomes `control`; the buttons it leaves and enters
  // are repainted, since their focus mark comes or goes.
  void SetActive(TWinControl* control);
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

  // Shows the main form, unless it has been shown before, and runs the
  // message loop until it closes.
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
