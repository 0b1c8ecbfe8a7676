// The speed button's messages: the pointer and the keys in, the face and the
// focus mark out. The left button captures the pointer while it holds the
// button down, so the moves and the release come here even off the button.
#include "backends/win32/win32_speed_button.h"

#include <vector>

#include "backends/win32/win32_canvas.h"
#include "backends/win32/win32_controls.h"
#include "backends/win32/win32_dib.h"
#include "backends/win32/win32_handles.h"

namespace bq::win32 {

namespace {

bool Inside(HWND hwnd, LPARAM lparam) {
  RECT r;
  ::GetClientRect(hwnd, &r);
  const POINT p{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  return ::PtInRect(&r, p) != FALSE;
}

}  // namespace

void SpeedButtonWindow::Paint(HWND hwnd, HDC dc) {
  RECT r;
  ::GetClientRect(hwnd, &r);
  const std::vector<std::uint32_t> face = button_.Face(PixelFromColor);
  const int w = button_.Width(), h = button_.Height();
  if (face.empty() || r.right != w || r.bottom != h) return;  // not resized yet
  const BITMAPINFO info = TopDownInfo(w, h);
  ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                      static_cast<UINT>(h), face.data(), &info, DIB_RGB_COLORS);
  // The system's focus mark while the keys come here; the face alone otherwise.
  if (::GetFocus() == hwnd) {
    const TRect m = button_.FocusRect();
    const RECT mark{m.Left, m.Top, m.Right, m.Bottom};
    ::DrawFocusRect(dc, &mark);
  }
}

LRESULT SpeedButtonWindow::Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_ERASEBKGND:
      // Painted whole on the erase's DC, as the panels are: no WM_PAINT follows.
      Paint(hwnd, reinterpret_cast<HDC>(wparam));
      ::ValidateRect(hwnd, nullptr);
      return 1;
    case WM_PAINT: {
      PaintScope paint(hwnd);
      Paint(hwnd, paint.dc());
      return 0;
    }
    case WM_MOUSEMOVE:
      if (!tracking_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        tracking_ = ::TrackMouseEvent(&track) != FALSE;
      }
      button_.MouseMoveEvent(Inside(hwnd, lparam));
      return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      button_.MouseLeaveEvent();
      return 0;
    case WM_KEYDOWN:
      if (ReportKey(button_, wparam, lparam)) return 0;
      return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_SETFOCUS:
      button_.FocusEvent();
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      // Not passed on: the pointer never takes the focus from the answer field.
      button_.PressEvent(TMouseButton::mbLeft);
      if (button_.Held()) ::SetCapture(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      const bool click = button_.ReleaseEvent(Inside(hwnd, lparam));
      // Freed before the click: its handler may close the window or open a
      // modal dialog.
      if (::GetCapture() == hwnd) ::ReleaseCapture();
      if (click) button_.ClickEvent();
      return 0;
    }
    case WM_CAPTURECHANGED:
      button_.CaptureLostEvent();
      return 0;
    default:
      return ::DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace bq::win32
