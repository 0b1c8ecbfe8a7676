// The form peer's window classes and procedures: what the system sends the
// form's window and our own controls' windows (paint, close, activation,
// focus, presses, the answer field's colours) turned into the form's and the
// controls' own events.
#include <set>
#include <string>
#include <vector>

#include "backends/win32/resource_ids.h"
#include "backends/win32/win32_canvas.h"
#include "backends/win32/win32_controls.h"
#include "backends/win32/win32_form_internal.h"
#include "backends/win32/win32_text.h"
#include "forms/forms.h"
#include "text/code_page_rewrite.h"

namespace bq::win32 {

ControlWindow* Win32FormPeer::From(HWND hwnd, UINT msg, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* w = static_cast<ControlWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    if (w) w->hwnd = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    return w;
  }
  return reinterpret_cast<ControlWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The window procedures are the border between the system and our code: no
// exception may unwind through the system's frames. The event entry points
// already show a handler's exception in the error dialog; anything else that
// escapes is dropped here.
template <LRESULT (Win32FormPeer::*Handler)(ControlWindow&, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK Win32FormPeer::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  ControlWindow* w = From(hwnd, msg, lparam);
  // Our controls' windows have no frame: their non-client area is empty,
  // and the default handling would still take a window DC to paint it
  // (under Wine about half a millisecond a window, as the form is shown).
  if (msg == WM_NCPAINT && w && w->control) return 0;
  if (w && w->peer) {
    try {
      if (msg == WM_GETOBJECT) {
        if (LRESULT object = AnswerGetObject(*w->peer, w->control ? *w->control : w->peer->form_,
                                             wparam, lparam)) {
          return object;
        }
      }
      return (w->peer->*Handler)(*w, msg, wparam, lparam);
    } catch (...) {
      return 0;
    }
  }
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

void Win32FormPeer::RegisterClasses(HINSTANCE instance, const std::wstring& form_class) {
  static std::set<std::wstring> forms;
  static bool registered = false;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // No class background brush: every window paints its own colour.
  if (forms.insert(form_class).second) {
    wc.lpfnWndProc = Proc<&Win32FormPeer::OnForm>;
    wc.lpszClassName = form_class.c_str();
    wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(BQ_IDI_APP));
    wc.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(BQ_IDI_APP), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    ::RegisterClassExW(&wc);
  }
  if (registered) return;
  registered = true;
  wc.hIcon = nullptr;
  wc.hIconSm = nullptr;
  wc.lpfnWndProc = Proc<&Win32FormPeer::OnPanel>;
  wc.lpszClassName = kPanelClass;
  ::RegisterClassExW(&wc);
  wc.lpfnWndProc = Proc<&Win32FormPeer::OnImage>;
  wc.lpszClassName = kImageClass;
  ::RegisterClassExW(&wc);
  wc.lpfnWndProc = Proc<&Win32FormPeer::OnButton>;
  wc.lpszClassName = kButtonClass;
  ::RegisterClassExW(&wc);
}

// The answer reaches the file in the ANSI code page, so the field shows it
// as the code page has it, as the form library's edit control does in an
// ANSI program: a character the code page lacks becomes "?" (an emoji "??"),
// a best-fit one its look-alike, the moment it is typed or pasted. The wide
// field alone would show "Ответ" under 1252 and the file would get "?????".
// Typed, pasted and set text is changed on its way in, so the field's undo
// holds the user's own edit: a rewrite after the edit would be an undo step
// of its own, which Ctrl+Z undoes (the lacked character back, at once
// rewritten again, with the selection on it for the next key to replace)
// instead of the typing.
LRESULT CALLBACK Win32FormPeer::EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* w = reinterpret_cast<ControlWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!w || !w->edit_proc) return ::DefWindowProcW(hwnd, msg, wparam, lparam);
  try {
    return w->peer->OnEdit(*w, msg, wparam, lparam);
  } catch (...) {
    return 0;
  }
}

LRESULT Win32FormPeer::OnEdit(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_KEYDOWN:
      if (ReportKey(*w.control, wparam, lparam)) return 0;
      break;
    case WM_CHAR:
    case WM_IME_CHAR:
      // Tab moves the focus; it puts no character of its own in the field.
      if (wparam == L'\t') return 0;
      TypeHeld(w, static_cast<wchar_t>(wparam), lparam);
      return 0;
    case WM_PASTE:
      if (PasteHeld(w)) return 0;
      break;
    case WM_SETTEXT:
    case EM_REPLACESEL:
      // Set by the program or by another one: the same text as the code page keeps it.
      if (lparam) {
        const std::wstring held = HeldByCodePage(reinterpret_cast<const wchar_t*>(lparam));
        return ::CallWindowProcW(w.edit_proc, w.hwnd, msg, wparam,
                                 reinterpret_cast<LPARAM>(held.c_str()));
      }
      break;
    case WM_SETFOCUS:
      static_cast<TEdit&>(*w.control).FocusEvent();
      break;
    case WM_GETOBJECT:
      // The system's object would leave the field unnamed: the prompt is no
      // label beside it.
      if (LRESULT object = AnswerGetObject(*this, *w.control, wparam, lparam)) return object;
      break;
    default:
      break;
  }
  return ::CallWindowProcW(w.edit_proc, w.hwnd, msg, wparam, lparam);
}

void Win32FormPeer::TypeHeld(ControlWindow& w, wchar_t unit, LPARAM lparam) {
  // Each character the code page keeps goes to the field as typed, so that
  // its undo joins it to the typing around it.
  auto type = [&](const std::wstring& character) {
    const std::wstring held = character[0] < 0x80 ? character : HeldByCodePage(character);
    for (wchar_t c : held) ::CallWindowProcW(w.edit_proc, w.hwnd, WM_CHAR, c, lparam);
  };
  // A character past U+FFFF comes as two messages; the code page judges the pair.
  if (w.pending_high && !IS_LOW_SURROGATE(unit)) {
    type(std::wstring(1, w.pending_high));
    w.pending_high = 0;
  }
  if (IS_HIGH_SURROGATE(unit)) {
    w.pending_high = unit;
    return;
  }
  std::wstring character(1, unit);
  if (w.pending_high) character.insert(character.begin(), w.pending_high);
  w.pending_high = 0;
  type(character);
}

bool Win32FormPeer::PasteHeld(ControlWindow& w) {
  std::wstring text;
  if (!::OpenClipboard(w.hwnd)) return false;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
      text = chars;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  // A one-line field takes a paste's first line, as the field itself does.
  if (const std::size_t end = text.find(L'\n'); end != std::wstring::npos) {
    text.resize(end > 0 && text[end - 1] == L'\r' ? end - 1 : end);
  }
  const std::wstring held = HeldByCodePage(text);
  if (held == text) return false;
  ::CallWindowProcW(w.edit_proc, w.hwnd, EM_REPLACESEL, TRUE,
                    reinterpret_cast<LPARAM>(held.c_str()));
  return true;
}

LRESULT Win32FormPeer::OnEditColor(HDC dc, HWND edit_window) {
  for (const auto& [control, hwnd] : hwnds_) {
    auto* edit = dynamic_cast<const TEdit*>(control);
    if (hwnd != edit_window || !edit) continue;
    ::SetTextColor(dc, ColorRefFrom(edit->Font.Color));
    ::SetBkColor(dc, ColorRefFrom(edit->Color));
    return reinterpret_cast<LRESULT>(BrushFor(edit->Color));
  }
  return 0;
}

void Win32FormPeer::KeepInCodePage(HWND edit) {
  if (keeping_in_code_page_) return;
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  if (HeldByCodePage(text) == text) return;
  const std::vector<text::Rewrite> rewrites =
      text::RewritesToHold(std::u16string(text.begin(), text.end()), [](std::u16string_view c) {
        const std::wstring held = HeldByCodePage(std::wstring(c.begin(), c.end()));
        return std::u16string(held.begin(), held.end());
      });
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  keeping_in_code_page_ = true;
  // From the last stretch back, so that each one's place is still as found.
  for (auto r = rewrites.rbegin(); r != rewrites.rend(); ++r) {
    const std::wstring with(r->with.begin(), r->with.end());
    ::SendMessageW(edit, EM_SETSEL, r->start, r->end);
    ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(with.c_str()));
  }
  keeping_in_code_page_ = false;
  ::SendMessageW(edit, EM_SETSEL, text::PositionAfter(start, rewrites),
                 text::PositionAfter(end, rewrites));
}

LRESULT Win32FormPeer::ParentDefault(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_COMMAND && HIWORD(wparam) == EN_CHANGE && lparam) {
    KeepInCodePage(reinterpret_cast<HWND>(lparam));
    return 0;
  }
  if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
    if (LRESULT brush =
            OnEditColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam))) {
      return brush;
    }
  }
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT Win32FormPeer::OnForm(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam) {
  const HWND hwnd = w.hwnd;
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r;
      ::GetClientRect(hwnd, &r);
      FillWith(reinterpret_cast<HDC>(wparam), r, form_.Color);
      return 1;
    }
    case WM_TIMER:
      if (wparam != kHintsTimer) break;
      CreateHints();
      return 0;
    case WM_CLOSE:
      // Every close route (the task bar, Alt+F4, a posted WM_CLOSE) ends in
      // the form's own close protocol, which runs FormClose.
      form_.Close();
      return 0;
    case WM_ACTIVATE:
      // Coming back to the window puts the focus back where it was.
      if (LOWORD(wparam) != WA_INACTIVE && form_.ActiveControl()) {
        if (const HWND focus = WindowOf(*form_.ActiveControl())) {
          ::SetFocus(focus);
          return 0;
        }
      }
      break;
    case WM_SETFOCUS:
      if (form_.ActiveControl()) {
        if (const HWND focus = WindowOf(*form_.ActiveControl())) ::SetFocus(focus);
      }
      return 0;
    case WM_DISPLAYCHANGE:
      // A monitor's resolution or orientation changed, or a monitor came or went.
      form_.MonitorsChangedEvent();
      break;
    case WM_SETTINGCHANGE:
      // A task bar or a docked tool bar took or gave back space.
      if (wparam == SPI_SETWORKAREA) form_.MonitorsChangedEvent();
      break;
    default:
      break;
  }
  return ParentDefault(hwnd, msg, wparam, lparam);
}

LRESULT Win32FormPeer::OnPanel(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto& panel = static_cast<TPanel&>(*w.control);
  if (msg == WM_ERASEBKGND) {
    // The erase's DC is the window's whole update area, as a WM_PAINT's
    // would be: painted there, the window needs no WM_PAINT and no second DC
    // (under Wine each DC is a round of server calls; as the form is shown
    // every control is erased, then painted).
    PaintPanel(w.hwnd, reinterpret_cast<HDC>(wparam), panel,
               FontFor(panel.Font, WideFromUtf8(panel.Caption())));
    ::ValidateRect(w.hwnd, nullptr);
    return 1;
  }
  if (msg == WM_PAINT) {
    PaintScope paint(w.hwnd);
    PaintPanel(w.hwnd, paint.dc(), panel, FontFor(panel.Font, WideFromUtf8(panel.Caption())));
    return 0;
  }
  if (ReportPress(panel, msg, lparam)) return 0;
  return ParentDefault(w.hwnd, msg, wparam, lparam);
}

LRESULT Win32FormPeer::OnImage(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto& image = static_cast<TImage&>(*w.control);
  if (msg == WM_ERASEBKGND) {  // painted whole, as a panel is
    PaintImage(w.hwnd, reinterpret_cast<HDC>(wparam), image);
    ::ValidateRect(w.hwnd, nullptr);
    if (image.Picture()) HintsAfterFirstImage();
    return 1;
  }
  if (msg == WM_PAINT) {
    PaintScope paint(w.hwnd);
    PaintImage(w.hwnd, paint.dc(), image);
    if (image.Picture()) HintsAfterFirstImage();
    return 0;
  }
  if (ReportPress(*w.control, msg, lparam)) return 0;
  return ::DefWindowProcW(w.hwnd, msg, wparam, lparam);
}

LRESULT Win32FormPeer::OnButton(ControlWindow& w, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == kAccessiblePress) {
    // A reader's press: a click, from the message loop.
    static_cast<TSpeedButton&>(*w.control).ClickEvent();
    return 0;
  }
  return w.button ? w.button->Handle(w.hwnd, msg, wparam, lparam)
                  : ::DefWindowProcW(w.hwnd, msg, wparam, lparam);
}

}  // namespace bq::win32
