// minimal-window: the least a Win32 program does to show what Brimquell's
// window shows first, as the floor of the Windows start-up benchmark: one
// borderless popup of the challenge window's size, its header bar in the
// header colour with white text on it, painted on WM_PAINT with the system's
// GUI font; no common controls, no resources, no fonts of its own. It runs
// until it is closed or killed.
#include <windows.h>

namespace {

constexpr COLORREF kHeader = RGB(91, 123, 178);

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = ::BeginPaint(hwnd, &ps);
      RECT r;
      ::GetClientRect(hwnd, &r);
      ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
      RECT header{0, 0, r.right, 25};
      ::SetDCBrushColor(dc, kHeader);
      ::FillRect(dc, &header, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
      ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
      ::SetTextColor(dc, RGB(255, 255, 255));
      ::SetBkMode(dc, TRANSPARENT);
      ::DrawTextW(dc, L"Answer:", -1, &header, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      ::EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = L"MinimalWindow";
  ::RegisterClassW(&wc);
  const HWND hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"minimal", WS_POPUP | WS_SYSMENU, 192,
                                      107, 286, 162, nullptr, nullptr, instance, nullptr);
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  ::UpdateWindow(hwnd);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
