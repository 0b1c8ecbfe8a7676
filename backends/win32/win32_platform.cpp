// The platform services on Win32. Window handles cross into the core as
// opaque integers; "no usable caller" covers NULL, the desktop window, the
// shell window and windows that are gone or whose rectangle cannot be read.
#include "backends/win32/win32_platform.h"

#include "backends/win32/resource_ids.h"
#include "backends/win32/win32_canvas.h"
#include "backends/win32/win32_form_peer.h"
#include "backends/win32/win32_text.h"
#include "forms/forms.h"
#include "ui/launch_settings.h"

namespace bq::win32 {

namespace {

constexpr wchar_t kTimerWindowClass[] = L"BrimquellTimers";
constexpr wchar_t kApplicationClass[] = L"TApplication";

HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// A window that placement and the hand-back can use: a live top-level window
// that is not the desktop (what an idle desktop reports as foreground).
bool IsUsableCaller(HWND window) {
  return window && ::IsWindow(window) && window != ::GetDesktopWindow() &&
         window != ::GetShellWindow();
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoW(monitor, &info)) {
    const RECT& b = info.rcMonitor;
    const RECT& w = info.rcWork;
    reinterpret_cast<std::vector<TMonitor>*>(list)->push_back(
        {{b.left, b.top, b.right, b.bottom},
         {w.left, w.top, w.right, w.bottom},
         (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

// The visible window the application window owns that was active last. When
// the application window itself was (a task-bar button's click activates it,
// Wine's shell desktop does so), the topmost visible one it owns: the form
// would otherwise stay behind the window that was active, and the keys go to
// the application window.
HWND FormOf(HWND application) {
  HWND form = ::GetLastActivePopup(application);
  if (form == application || !::IsWindowVisible(form)) {
    form = nullptr;
    for (HWND w = ::GetTopWindow(nullptr); w && !form; w = ::GetWindow(w, GW_HWNDNEXT)) {
      if (::GetWindow(w, GW_OWNER) == application && ::IsWindowVisible(w)) form = w;
    }
  }
  if (form && !::IsWindowEnabled(form)) form = ::GetLastActivePopup(form);
  return form;
}

}  // namespace

Win32Platform::Win32Platform(HINSTANCE instance) : instance_(instance) {}

Win32Platform::~Win32Platform() {
  for (const auto& [id, timer] : timers_) ::KillTimer(timer_window_.get(), id);
}

CannotShow Win32Platform::Connect() { return {}; }

std::unique_ptr<FormPeer> Win32Platform::CreateFormPeer(TForm& form) {
  const bool main = Application && Application->MainForm() == &form;
  return CreateWin32FormPeer(instance_, form, main ? ApplicationWindow() : nullptr);
}

HWND Win32Platform::ApplicationWindow() {
  if (!application_window_) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ApplicationWindowProc;
    wc.hInstance = instance_;
    wc.hIcon = ::LoadIconW(instance_, MAKEINTRESOURCEW(BQ_IDI_APP));
    wc.lpszClassName = kApplicationClass;
    ::RegisterClassExW(&wc);
    // No size, in the middle of the screen: a caption for the task bar and
    // nothing to see. Owned windows have no task-bar button of their own.
    const std::string title = Application ? Application->Title : std::string();
    application_window_.reset(
        ::CreateWindowExW(0, kApplicationClass, WideFromUtf8(title).c_str(),
                          WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                          ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2,
                          0, 0, nullptr, nullptr, instance_, nullptr));
  }
  return application_window_.get();
}

LRESULT CALLBACK Win32Platform::ApplicationWindowProc(HWND window, UINT msg, WPARAM wparam,
                                                      LPARAM lparam) {
  // What the user does to the task-bar button is meant for the form it
  // stands for (or, while that one waits for a message box, the box).
  switch (msg) {
    case WM_SETFOCUS:
      // The application activated (its task-bar button, the window switcher,
      // a restore): the form comes to the front, and its own activation puts
      // the focus back into its control.
      if (const HWND form = FormOf(window)) {
        ::SetActiveWindow(form);
        return 0;
      }
      break;
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      // Nothing of it is on screen: its caption is never drawn, which would
      // also make the caption's fonts and bitmaps at some later moment.
      return msg == WM_NCACTIVATE ? TRUE : 0;
    case WM_CLOSE:
      // The task-bar button's close is the form's close, never ours.
      if (const HWND form = FormOf(window)) ::SendMessageW(form, WM_CLOSE, 0, 0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window, msg, wparam, lparam);
}

std::unique_ptr<TBitmap> Win32Platform::CreateBitmap(int width, int height) {
  return std::make_unique<GdiBitmap>(width, height, ScreenPixelsPerInch());
}

HWND Win32Platform::TimerWindow() {
  if (!timer_window_) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TimerWindowProc;
    wc.hInstance = instance_;
    wc.lpszClassName = kTimerWindowClass;
    ::RegisterClassExW(&wc);
    timer_window_.reset(::CreateWindowExW(0, kTimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                          nullptr, instance_, nullptr));
    ::SetWindowLongPtrW(timer_window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  return timer_window_.get();
}

LRESULT CALLBACK Win32Platform::TimerWindowProc(HWND window, UINT msg, WPARAM wparam,
                                                LPARAM lparam) {
  if (msg == WM_TIMER) {
    auto* self = reinterpret_cast<Win32Platform*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
      auto it = self->timers_.find(wparam);
      // TimerEvent runs the handler under the application's guard: nothing is thrown here.
      if (it != self->timers_.end()) it->second->TimerEvent();
    }
    return 0;
  }
  return ::DefWindowProcW(window, msg, wparam, lparam);
}

void Win32Platform::TimerChanged(TTimer& timer) {
  UINT_PTR id = 0;
  for (const auto& [key, value] : timers_) {
    if (value == &timer) id = key;
  }
  if (timer.Enabled()) {
    if (!id) {
      id = next_timer_id_++;
      timers_[id] = &timer;
    }
    // Setting an existing id again restarts it with the new interval.
    ::SetTimer(TimerWindow(), id, static_cast<UINT>(timer.Interval()), nullptr);
  } else if (id) {
    ::KillTimer(timer_window_.get(), id);
    timers_.erase(id);
  }
}

void Win32Platform::RunMessageLoop() {
  // A plain loop on purpose: no IsDialogMessage, so Enter does not confirm and
  // Escape does not close.
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void Win32Platform::Terminate() { ::PostQuitMessage(0); }

void Win32Platform::ShowErrorDialog(const std::string& title, const std::string& text) {
  // Owned by our active window, so it stays above the challenge window.
  ::MessageBoxW(::GetActiveWindow(), WideFromAnsi(text).c_str(), WideFromUtf8(title).c_str(),
                MB_OK | MB_ICONERROR);
}

int Win32Platform::ScreenPixelsPerInch() {
  // The manifest declares us DPI aware, so this is the real density, not 96.
  WindowDc screen(nullptr);
  const int ppi = screen.get() ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
  return ppi > 0 ? ppi : 96;
}

WindowHandle Win32Platform::GetForegroundWindow() {
  return reinterpret_cast<WindowHandle>(::GetForegroundWindow());
}

std::optional<TRect> Win32Platform::GetWindowRect(WindowHandle window) {
  const HWND h = AsHwnd(window);
  RECT r;
  // A minimised window's rectangle is the system's parking place far off
  // screen (-32000, -32000), not where the caller is.
  if (!IsUsableCaller(h) || ::IsIconic(h) || !::GetWindowRect(h, &r)) return std::nullopt;
  return TRect{r.left, r.top, r.right, r.bottom};
}

std::vector<TMonitor> Win32Platform::Monitors() {
  std::vector<TMonitor> out;
  ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&out));
  if (out.empty()) {
    RECT r{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    const TRect screen{r.left, r.top, r.right, r.bottom};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    out.push_back({screen, {r.left, r.top, r.right, r.bottom}, true});
  }
  return out;
}

void Win32Platform::SetForegroundWindow(WindowHandle window) {
  const HWND h = AsHwnd(window);
  // Handing the foreground back is the program's last act (confirm, then the
  // close). The task-bar button's window goes first: while it is still shown,
  // a manager that refocuses by itself when our window closes (metacity)
  // gives the focus to it, and to nothing once it is destroyed.
  if (application_window_) ::ShowWindow(application_window_.get(), SW_HIDE);
  if (IsUsableCaller(h)) ::SetForegroundWindow(h);
}

InstanceGuard Win32Platform::AcquireSingleInstance(const std::string& name) {
  // No namespace prefix: the name lives in this session's namespace.
  const HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name.c_str());
  const DWORD error = ::GetLastError();  // read before any other call can change it
  instance_mutex_.reset(mutex);
  if (error == ERROR_ALREADY_EXISTS) return InstanceGuard::AlreadyRunning;
  return instance_mutex_ ? InstanceGuard::Acquired : InstanceGuard::Unavailable;
}

std::string Win32Platform::ModuleFileName() {
  // The wide name, as UTF-8: the ANSI one is the name passed through the code
  // page, best-fit letters and all, which can name another folder. Grow the
  // buffer until the whole path fits: long paths exceed MAX_PATH.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return Utf8FromWide(path);
    }
    if (path.size() >= 0x10000) return {};
    path.resize(path.size() * 2);
  }
}

std::string Win32Platform::ResultVariable() {
  // The wide variable, as UTF-8, for the reason the module path is: the ANSI
  // one passes the name through the code page. Grown until the value fits.
  const std::wstring name = WideFromUtf8(kResultVariable);
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};  // unset, or empty
    if (n < value.size()) {
      value.resize(n);
      return Utf8FromWide(value);
    }
    value.resize(n);  // n counts the NUL when the value does not fit
  }
}

std::uint32_t Win32Platform::ReadClock() {
  LARGE_INTEGER counter;
  if (::QueryPerformanceCounter(&counter)) return static_cast<std::uint32_t>(counter.LowPart);
  return ::GetTickCount();
}

std::string Win32Platform::SystemToUi(std::string_view text) const {
  return Utf8FromWide(WideFromAnsi(text));
}

std::string Win32Platform::UiToSystem(std::string_view text) const {
  return AnsiFromWide(WideFromUtf8(text));
}

}  // namespace bq::win32
