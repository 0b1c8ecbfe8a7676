// The caller fixture's launch: a caller window in the foreground starts the
// program with an exact raw command line and reports how it ended and who
// has the foreground; the ways to end it from outside; a stand-in popup.

#include "caller.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace bq_caller {

LRESULT CALLBACK CallerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    RECT r;
    ::GetClientRect(hwnd, &r);
    ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
    ::EndPaint(hwnd, &ps);
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND MakeWindow(const wchar_t* title, int x, int y, int w, int h) {
  return ::CreateWindowExW(0, kCallerClass, title, WS_OVERLAPPEDWINDOW, x, y, w, h, nullptr,
                           nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// run --exe PATH|--exe-hex HEX --cmdline-file FILE [--rect X,Y,W,H] [--cwd DIR] [--second]
//     [--minimized] [--destroy-caller] [--freeze FLAG] [--timeout MS] [--stay MS]
// Opens the caller window, makes it the foreground (with --minimized, active
// but minimised, as a task-bar click on a minimised window leaves it), starts
// the program with the file's bytes as its exact command line, waits for it
// and reports. --exe-hex names the program in hex UTF-8 and starts it through
// the wide call, for a path the ANSI code page cannot hold; the command line
// then goes through that code page too.
int Run(int argc, char** argv) {
  const char* exe = Option(argc, argv, "--exe", nullptr);
  const char* exe_hex = Option(argc, argv, "--exe-hex", nullptr);
  const char* cmdline_file = Option(argc, argv, "--cmdline-file", nullptr);
  if ((!exe && !exe_hex) || !cmdline_file) return 2;
  int x = 100, y = 80, w = 500, h = 400;
  std::sscanf(Option(argc, argv, "--rect", "100,80,500,400"), "%d,%d,%d,%d", &x, &y, &w, &h);
  const char* cwd = Option(argc, argv, "--cwd", nullptr);
  const char* freeze = Option(argc, argv, "--freeze", nullptr);
  const DWORD timeout = static_cast<DWORD>(std::atoi(Option(argc, argv, "--timeout", "30000")));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CallerProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.lpszClassName = kCallerClass;
  ::RegisterClassExW(&wc);
  HWND caller = MakeWindow(L"BqCaller", x, y, w, h);
  ::ShowWindow(caller, SW_SHOWNORMAL);
  ::SetForegroundWindow(caller);
  for (int i = 0; i < 200 && ::GetForegroundWindow() != caller; ++i) Pump(10);
  Pump(50);
  if (Flag(argc, argv, "--minimized")) {
    ::ShowWindow(caller, SW_SHOWMINIMIZED);
    for (int i = 0; i < 200 && !::IsIconic(caller); ++i) Pump(10);
    Pump(100);
  }
  HWND second = nullptr;
  if (Flag(argc, argv, "--second")) {
    // Above the caller but not active: if the program ends without handing
    // the foreground back, this is the window the system falls back to.
    second = MakeWindow(L"BqSecond", x + 40, y + 40, w / 2, h / 2);
    ::SetWindowPos(second, HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Pump(50);
  }
  RECT cr;
  ::GetWindowRect(caller, &cr);
  Say("caller %ld %ld %ld %ld foreground %d iconic %d", cr.left, cr.top, cr.right, cr.bottom,
      ::GetForegroundWindow() == caller ? 1 : 0, ::IsIconic(caller) ? 1 : 0);

  std::ifstream in(cmdline_file, std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<char> line(raw.begin(), raw.end());
  line.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  bool started = false;
  if (exe_hex) {
    char* hex_argv[] = {const_cast<char*>(exe_hex)};
    const std::wstring wide_exe = WideFromUtf8(TextArgument(1, hex_argv, 0));
    std::wstring wide_line(raw.size() + 1, L'\0');
    wide_line.resize(static_cast<std::size_t>(::MultiByteToWideChar(
        CP_ACP, 0, raw.data(), static_cast<int>(raw.size()), wide_line.data(),
        static_cast<int>(wide_line.size()))));
    wide_line.push_back(L'\0');
    STARTUPINFOW siw{};
    siw.cb = sizeof siw;
    const std::wstring wide_cwd = cwd ? WideFromUtf8(cwd) : std::wstring();
    started = ::CreateProcessW(wide_exe.c_str(), wide_line.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, cwd ? wide_cwd.c_str() : nullptr, &siw, &pi);
  } else {
    started = ::CreateProcessA(exe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd, &si, &pi);
  }
  if (!started) {
    Say("launch-failed %lu", ::GetLastError());
    return 1;
  }
  Say("launched %lu", pi.dwProcessId);

  if (freeze) {
    // Stop the program's only thread once the screen shows its window painted
    // (the header in its colour) but the image area still in the background
    // colour, that is before the first timer tick is handled; go on once the
    // flag file appears.
    const COLORREF header = RGB(91, 123, 178);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    HDC screen = ::GetDC(nullptr);
    bool frozen = false;
    const DWORD end = ::GetTickCount() + 5000;
    while (!frozen && static_cast<LONG>(end - ::GetTickCount()) > 0) {
      HWND form = FindForm();
      RECT r;
      if (!form || !::IsWindowVisible(form) || !::GetWindowRect(form, &r)) {
        ::Sleep(1);
        continue;
      }
      const bool painted = ::GetPixel(screen, r.left + 5, r.top + 5) == header;
      const COLORREF a = ::GetPixel(screen, r.left + 40, r.top + 60);
      const COLORREF b = ::GetPixel(screen, r.left + 200, r.top + 100);
      if (painted && a == face && b == face) {
        ::SuspendThread(pi.hThread);
        frozen = true;
        Say("frozen %ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
      } else if (painted && a != 0 && a != face) {
        break;  // the first image is already there (black: not painted yet)
      }
    }
    ::ReleaseDC(nullptr, screen);
    if (frozen) {
      while (!Exists(freeze)) Pump(20);
      ::ResumeThread(pi.hThread);
      Say("thawed");
    } else {
      Say("freeze-missed");
    }
  }
  if (Flag(argc, argv, "--destroy-caller")) {
    // Gone once the program is up: its window shown, so placed beside the
    // caller. The form exists before that, while start-up still reads the
    // caller's rectangle.
    WaitFor(
        [] {
          const HWND form = FindForm();
          return form && ::IsWindowVisible(form) ? form : nullptr;
        },
        5000);
    ::DestroyWindow(caller);
    caller = nullptr;
    Say("caller-destroyed");
  }

  // Keep our windows answering while we wait, as a real caller would.
  const DWORD end = ::GetTickCount() + timeout;
  for (;;) {
    const LONG left = static_cast<LONG>(end - ::GetTickCount());
    if (left <= 0) break;
    const DWORD r =
        ::MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    Pump(0);
  }
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(pi.hProcess, &code);
  if (code == STILL_ACTIVE) {
    Say("timeout");
    ::TerminateProcess(pi.hProcess, 99);
  }
  Pump(300);
  const HWND fg = ::GetForegroundWindow();
  const char* who = !fg ? "none" : fg == caller ? "caller" : fg == second ? "second" : "other";
  Say("exit %lu foreground %s", code, who);
  // The caller stays a while, answering, for the X side to be looked at too.
  Pump(static_cast<DWORD>(std::atoi(Option(argc, argv, "--stay", "0"))));
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return 0;
}

// terminate: ends the program whose window is up (a test's last resort).
int Terminate() {
  HWND form = FindForm();
  DWORD pid = 0;
  if (!form || !::GetWindowThreadProcessId(form, &pid)) return 1;
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (!process) return 1;
  ::TerminateProcess(process, 99);
  ::WaitForSingleObject(process, 5000);
  ::CloseHandle(process);
  Say("terminated %lu", pid);
  return 0;
}

// close: a WM_CLOSE posted to the program's window, as another program would.
int Close() {
  HWND form = WaitFor(FindForm, 5000);
  if (!form) return 1;
  ::PostMessageW(form, WM_CLOSE, 0, 0);
  Say("posted");
  return 0;
}

// minimize: the task-bar button's Minimize (the system command to the
// window the button stands for, the form's owner).
int Minimize() {
  HWND form = WaitFor(FindForm, 5000);
  const HWND owner = form ? ::GetWindow(form, GW_OWNER) : nullptr;
  if (!owner) return 1;
  ::PostMessageW(owner, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Say("posted");
  return 0;
}

// popup: a stand-in for a program that takes the foreground and ends
// without handing it back, to show that the caller's report tells the two apart.
int Popup() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CallerProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kCallerClass;
  ::RegisterClassExW(&wc);
  HWND w = MakeWindow(L"BqPopup", 300, 300, 200, 100);
  ::ShowWindow(w, SW_SHOWNORMAL);
  ::SetForegroundWindow(w);
  Pump(500);
  ::DestroyWindow(w);
  return 0;
}

}  // namespace bq_caller
