// The form's controls as Win32 windows. Panels, the image and the speed
// buttons (win32_speed_button.cpp) are our own window classes that paint
// themselves; the answer field is the system EDIT. Every text the user sees
// goes through the wide API, so the built-in Russian texts show whatever the
// ANSI code page is.
// What this backend honours of the widget layer:
//   form           bounds, Caption (the window text), Color, BorderStyle, close requests,
//                  the monitors' changes (WM_DISPLAYCHANGE, the work area's
//                  WM_SETTINGCHANGE), where it is now;
//                  its window class is the form's own, T and its name (TNolt)
//   TPanel         bounds, Caption, Color, Font (Name, Size, Style, Color), OnMouseDown
//   TImage         bounds, the picture, OnMouseDown
//   TEdit          bounds, Text, Color, Font (Name, Size, Style, Color), Flat, MaxLength;
//                  what it takes in kept to the ANSI code page
//   TSpeedButton   bounds, Glyph, TSpeedButton's look and clicks, its focus mark
//                  (DrawFocusRect round FocusRect)
//   every control  Hint with ShowHint; focus (FocusEvent when the system moves it);
//                  the keys of TKeyAction (Tab, Shift+Tab; Space, Enter);
//                  BeginUserMove (the system's own move)
// The window procedures that answer the system are in win32_form_messages.cpp.
#include "backends/win32/win32_form_peer.h"

#include "backends/win32/win32_canvas.h"
#include "backends/win32/win32_controls.h"
#include "backends/win32/win32_form_internal.h"
#include "backends/win32/win32_text.h"
#include "forms/forms.h"

namespace bq::win32 {

namespace {

// The form's window style: borderless, or a single fixed frame with a title.
// WS_SYSMENU draws nothing on a borderless window but lets the system's close
// command (the task bar, Alt+F4, a window manager) reach us as WM_CLOSE.
DWORD FormStyle(const TForm& form) {
  const DWORD frame = form.BorderStyle == TFormBorderStyle::bsNone
                          ? WS_POPUP
                          : WS_OVERLAPPED | WS_CAPTION | WS_MINIMIZEBOX;
  return frame | WS_SYSMENU | WS_CLIPCHILDREN;
}

// The form's outer rectangle: its bounds give the place and the client size.
RECT FormWindowRect(const TForm& form) {
  RECT r{0, 0, form.ClientWidth(), form.ClientHeight()};
  ::AdjustWindowRectEx(&r, FormStyle(form), FALSE, 0);
  return {form.Left(), form.Top(), form.Left() + r.right - r.left, form.Top() + r.bottom - r.top};
}

// Whether a mouse button is still down now. A press and its release can come
// together (a quick tap, a tool's click): a move started after the release
// waits for one that has been and gone, and a window manager under Wine then
// keeps the window on the pointer until the next click. Peeking takes in the
// input that has arrived, so the buttons' state is current.
bool MouseButtonStillDown() {
  MSG pending;
  ::PeekMessageW(&pending, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE);
  for (int key : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON}) {
    if (::GetAsyncKeyState(key) & 0x8000) return true;
  }
  return false;
}

// A form's window class is named as its class is: T and the form's name.
std::wstring FormClassName(const TForm& form) { return L"T" + WideFromUtf8(form.Name()); }

}  // namespace

Win32FormPeer::Win32FormPeer(HINSTANCE instance, TForm& form, HWND owner)
    : instance_(instance), form_(form) {
  const std::wstring form_class = FormClassName(form);
  RegisterClasses(instance, form_class);
  ControlWindow& self = windows_.emplace_back();
  self.peer = this;
  const RECT r = FormWindowRect(form);
  form_window_.reset(::CreateWindowExW(0, form_class.c_str(), WideFromUtf8(form.Caption()).c_str(),
                                       FormStyle(form), r.left, r.top, r.right - r.left,
                                       r.bottom - r.top, owner, nullptr, instance, &self));
  if (!form_window_) return;
  // The owner's task-bar button comes with its form. Shown now, before the
  // children are made, the manager takes the owner's window while they are:
  // shown just before the form, it held the form's own showing up.
  ShowOwner();
  CreateChildren();
}

void Win32FormPeer::ShowOwner() {
  const HWND owner = ::GetWindow(form_window_.get(), GW_OWNER);
  if (owner && !::IsWindowVisible(owner)) ::ShowWindow(owner, SW_SHOWNOACTIVATE);
}

void Win32FormPeer::HintsAfterFirstImage() {
  // A timer's message comes only once the queue is empty and the thread has
  // waited, which under Wine is when the painted pixels reach the screen:
  // the prompt and the first image are not held up by the common controls.
  if (hints_due_ || tooltip_) return;
  hints_due_ = true;
  ::SetTimer(form_window_.get(), kHintsTimer, USER_TIMER_MINIMUM, nullptr);
}

void Win32FormPeer::CreateHints() {
  ::KillTimer(form_window_.get(), kHintsTimer);
  if (!tooltip_) tooltip_ = CreateHintWindow(instance_, form_window_.get(), hwnds_, &tooltip_font_);
}

void Win32FormPeer::CreateChildren() {
  // Controls come in creation order, and a parent is always made before its
  // children, so every parent window exists when its children are created.
  for (TControl* control : form_.Controls()) {
    TControl* parent = control->Parent();
    const HWND parent_window = parent && parent != &form_ ? WindowOf(*parent) : form_window_.get();
    if (!parent_window) continue;
    ControlWindow& w = windows_.emplace_back();
    w.peer = this;
    w.control = control;
    const wchar_t* cls = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, ex_style = 0;
    std::string text;
    if (auto* panel = dynamic_cast<TPanel*>(control)) {
      cls = kPanelClass;
      style |= WS_CLIPCHILDREN;
      // The caption is also the window text, so other programs (screen
      // readers, tests) can read it; we paint it ourselves.
      text = panel->Caption();
    } else if (dynamic_cast<TImage*>(control)) {
      cls = kImageClass;
    } else if (auto* button = dynamic_cast<TSpeedButton*>(control)) {
      cls = kButtonClass;
      w.button = std::make_unique<SpeedButtonWindow>(*button);
      // The hint is the button's window text, and so its accessible name, for
      // screen readers and automation; the button paints only its glyph.
      text = button->Hint;
    } else if (auto* edit = dynamic_cast<TEdit*>(control)) {
      // Flat: the thin WS_BORDER without WS_EX_CLIENTEDGE's sunken 3-D look.
      cls = L"EDIT";
      style |= WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT | (edit->Flat ? WS_BORDER : 0);
      ex_style = edit->Flat ? 0 : WS_EX_CLIENTEDGE;
    } else {
      windows_.pop_back();
      continue;
    }
    const TRect& r = control->BoundsRect();
    const HWND hwnd =
        ::CreateWindowExW(ex_style, cls, WideFromUtf8(text).c_str(), style, r.Left, r.Top,
                          r.Width(), r.Height(), parent_window, nullptr, instance_, &w);
    if (!hwnd) {
      windows_.pop_back();
      continue;
    }
    w.hwnd = hwnd;
    hwnds_[control] = hwnd;
    if (auto* edit = dynamic_cast<TEdit*>(control)) {
      // Our procedure in front of the system's (win32_form_messages.cpp).
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&w));
      w.edit_proc = reinterpret_cast<WNDPROC>(
          ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc)));
      ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(edit->Font)), FALSE);
      // 0 lifts the default limit of the single-line edit (about 32 K characters).
      ::SendMessageW(hwnd, EM_SETLIMITTEXT, edit->MaxLength > 0 ? edit->MaxLength : 0, 0);
      ::SetWindowTextW(hwnd, WideFromUtf8(edit->Text()).c_str());
    }
  }
}

HWND Win32FormPeer::WindowOf(const TControl& control) const {
  if (&control == &form_) return form_window_.get();
  auto it = hwnds_.find(&control);
  return it == hwnds_.end() ? nullptr : it->second;
}

HFONT Win32FormPeer::FontFor(const TFont& font, const std::wstring& shows) {
  // The form's own density: fonts grow with the layout at 144 ppi.
  return fonts_.Get(font, PointsToPixels(font.Size, form_.PixelsPerInch()), shows).font.get();
}

HBRUSH Win32FormPeer::BrushFor(TColor color) {
  auto it = brushes_.find(color);
  if (it == brushes_.end()) {
    it = brushes_.emplace(color, UniqueBrush(::CreateSolidBrush(ColorRefFrom(color)))).first;
  }
  return it->second.get();
}

void Win32FormPeer::Show() {
  ShowOwner();  // nothing to do unless the owner was hidden since
  ::ShowWindow(form_window_.get(), SW_SHOWNORMAL);
  ::UpdateWindow(form_window_.get());
}

void Win32FormPeer::Hide() { ::ShowWindow(form_window_.get(), SW_HIDE); }

void Win32FormPeer::ControlChanged(TControl& control) {
  const HWND hwnd = WindowOf(control);
  if (!hwnd) return;
  if (&control == &form_) {
    const RECT r = FormWindowRect(form_);
    ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowTextW(hwnd, WideFromUtf8(form_.Caption()).c_str());
    return;
  }
  const TRect& r = control.BoundsRect();
  ::SetWindowPos(hwnd, nullptr, r.Left, r.Top, r.Width(), r.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (auto* panel = dynamic_cast<TPanel*>(&control)) {
    ::SetWindowTextW(hwnd, WideFromUtf8(panel->Caption()).c_str());
  }
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void Win32FormPeer::Invalidate(TControl& control) {
  if (const HWND hwnd = WindowOf(control)) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void Win32FormPeer::SetFocus(TWinControl& control) {
  if (const HWND hwnd = WindowOf(control)) ::SetFocus(hwnd);
}

std::string Win32FormPeer::EditText(const TEdit& edit) const {
  const HWND hwnd = WindowOf(edit);
  if (!hwnd) return {};
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

void Win32FormPeer::SetEditText(TEdit& edit, const std::string& text) {
  if (const HWND hwnd = WindowOf(edit)) ::SetWindowTextW(hwnd, WideFromUtf8(text).c_str());
}

void Win32FormPeer::BeginUserMove() {
  // The system's own move: the press's capture is let go, then the move
  // command with the mouse (SC_MOVE | HTCAPTION) runs its loop until the
  // button is let go.
  ::ReleaseCapture();
  if (!MouseButtonStillDown()) return;
  ::SendMessageW(form_window_.get(), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

TPoint Win32FormPeer::ScreenOrigin() const {
  RECT r;
  if (!form_window_ || !::GetWindowRect(form_window_.get(), &r)) return {form_.Left(), form_.Top()};
  return {r.left, r.top};
}

std::unique_ptr<FormPeer> CreateWin32FormPeer(HINSTANCE instance, TForm& form, HWND owner) {
  return std::make_unique<Win32FormPeer>(instance, form, owner);
}

}  // namespace bq::win32
