// Painting of the panels and the image, and presses on them. Both paint every
// pixel of their window, so their windows erase nothing first.
#include "backends/win32/win32_controls.h"

#include <string>

#include "backends/win32/win32_canvas.h"
#include "backends/win32/win32_fonts.h"
#include "backends/win32/win32_handles.h"
#include "backends/win32/win32_text.h"

namespace bq::win32 {

namespace {

TColor ParentColor(const TControl& control) {
  return control.Parent() ? control.Parent()->Color : clBtnFace;
}

// The common controls' tooltip class, registered on first use; false when the
// library or its entry point is missing. Found by name, so the program does
// not import the library and its loading waits until here.
bool LoadCommonControls() {
  static const bool loaded = [] {
    const HMODULE library = ::LoadLibraryW(L"comctl32.dll");
    if (!library) return false;
    using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init = reinterpret_cast<Init>(
        reinterpret_cast<void*>(::GetProcAddress(library, "InitCommonControlsEx")));
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    return init && init(&controls);
  }();
  return loaded;
}

}  // namespace

void FillWith(HDC dc, const RECT& r, TColor color) {
  ::SetDCBrushColor(dc, ColorRefFrom(color));
  ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

void PaintPanel(HWND hwnd, HDC dc, const TPanel& panel, HFONT font) {
  RECT r;
  ::GetClientRect(hwnd, &r);
  FillWith(dc, r, panel.Color);  // flat: no bevel
  if (panel.Caption().empty()) return;
  SelectScope select(dc, font);
  ::SetTextColor(dc, ColorRefFrom(panel.Font.Color));
  ::SetBkMode(dc, TRANSPARENT);
  std::wstring text = WideFromUtf8(panel.Caption());
  ::DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void PaintImage(HWND hwnd, HDC dc, const TImage& image) {
  RECT r;
  ::GetClientRect(hwnd, &r);
  auto* bitmap = dynamic_cast<GdiBitmap*>(image.Picture());
  if (!bitmap || !bitmap->Dc()) {
    // No picture before the first tick: the window's background colour.
    FillWith(dc, r, ParentColor(image));
    return;
  }
  ::BitBlt(dc, 0, 0, bitmap->Width(), bitmap->Height(), bitmap->Dc(), 0, 0, SRCCOPY);
  // Should the control ever grow past its picture, the rest is background.
  const RECT right{bitmap->Width(), 0, r.right, r.bottom};
  const RECT below{0, bitmap->Height(), r.right, r.bottom};
  if (right.left < right.right) FillWith(dc, right, ParentColor(image));
  if (below.top < below.bottom) FillWith(dc, below, ParentColor(image));
}

bool ReportKey(TControl& control, WPARAM key, LPARAM lparam) {
  TForm* form = control.OwnerForm();
  if (!form || (::GetKeyState(VK_CONTROL) & 0x8000) || (::GetKeyState(VK_MENU) & 0x8000)) {
    return false;
  }
  if (key == VK_TAB) {
    const bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    return form->KeyEvent(back ? TKeyAction::FocusPrevious : TKeyAction::FocusNext);
  }
  const bool repeat = (lparam & (1L << 30)) != 0;  // the key was already down
  if ((key == VK_SPACE || key == VK_RETURN) && !repeat) return form->KeyEvent(TKeyAction::Press);
  return false;
}

bool ReportPress(TControl& control, UINT msg, LPARAM lparam) {
  TMouseButton button;
  switch (msg) {
    case WM_LBUTTONDOWN:
      button = TMouseButton::mbLeft;
      break;
    case WM_RBUTTONDOWN:
      button = TMouseButton::mbRight;
      break;
    case WM_MBUTTONDOWN:
      button = TMouseButton::mbMiddle;
      break;
    default:
      return false;
  }
  control.MouseDownEvent(button, static_cast<short>(LOWORD(lparam)),
                         static_cast<short>(HIWORD(lparam)));
  return true;
}

UniqueWindow CreateHintWindow(HINSTANCE instance, HWND form_window,
                              const std::map<const TControl*, HWND>& windows, UniqueFont* font) {
  if (!LoadCommonControls()) return {};
  UniqueWindow tooltip(::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                         WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form_window,
                                         nullptr, instance, nullptr));
  if (!tooltip) return tooltip;
  // Each control shows its own hint when it asks to, whatever its parent says.
  std::wstring hints;
  for (const auto& [control, hwnd] : windows) {
    if (!control->ShowHint || control->Hint.empty()) continue;
    std::wstring text = WideFromUtf8(control->Hint);
    hints += text;
    TTTOOLINFOW tool{};
    // The size the classic common controls know; the newer, larger struct
    // is refused by comctl32 before version 6.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = form_window;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
    tool.lpszText = text.data();  // copied by the tooltip
    ::SendMessageW(tooltip.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // The tooltips' own font (the system's status font), at its size, in a face
  // that shows the hints.
  LOGFONTW lf{};
  const auto own = reinterpret_cast<HGDIOBJ>(::SendMessageW(tooltip.get(), WM_GETFONT, 0, 0));
  if (!own || !::GetObjectW(own, sizeof lf, &lf)) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      return tooltip;
    }
    lf = metrics.lfStatusFont;
  }
  *font = CreateFontShowing(lf, hints);
  if (*font) {
    ::SendMessageW(tooltip.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font->get()), FALSE);
  }
  return tooltip;
}

}  // namespace bq::win32
