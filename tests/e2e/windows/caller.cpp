// The Win32 side of the Windows end-to-end tests: a caller that opens its own
// window, makes it the foreground, launches the program with an exact raw
// command line and reports what happened; plus small probes that read the
// program's window, its error dialog, and hold a file open, from inside Wine.
// Every report is "key value..." lines on stdout.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kCallerClass[] = L"BqCallerWindow";
constexpr wchar_t kFormClass[] = L"TNolt";

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Hex(const std::wstring& text) {
  // The texts are reported as UTF-8 bytes in hex, so nothing is lost to a console code page.
  std::string utf8(
      static_cast<std::size_t>(::WideCharToMultiByte(
          CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr)),
      '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(),
                        static_cast<int>(utf8.size()), nullptr, nullptr);
  std::string out;
  char buf[4];
  for (unsigned char c : utf8) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out.empty() ? "-" : out;
}

std::wstring TextOf(HWND hwnd) {
  // WM_GETTEXT is marshalled across processes, GetWindowText is not for edits.
  const LRESULT n = ::SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  const LRESULT got =
      ::SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  return text;
}

std::string ClassOf(HWND hwnd) {
  char name[128] = {};
  ::GetClassNameA(hwnd, name, sizeof name);
  return name;
}

void Pump(DWORD ms) {
  const DWORD end = ::GetTickCount() + ms;
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    const LONG left = static_cast<LONG>(end - ::GetTickCount());
    if (left <= 0) return;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
  }
}

HWND FindForm() { return ::FindWindowW(kFormClass, nullptr); }

HWND WaitFor(HWND (*find)(), DWORD ms) {
  const DWORD end = ::GetTickCount() + ms;
  for (;;) {
    if (HWND h = find()) return h;
    if (static_cast<LONG>(end - ::GetTickCount()) <= 0) return nullptr;
    ::Sleep(5);
  }
}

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

const char* Option(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 0; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

bool Flag(int argc, char** argv, const char* name) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return true;
  }
  return false;
}

bool Exists(const char* path) { return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// run --exe PATH --cmdline-file FILE [--rect X,Y,W,H] [--cwd DIR] [--second]
//     [--minimized] [--destroy-caller] [--freeze FLAG] [--timeout MS]
// Opens the caller window, makes it the foreground (with --minimized, active
// but minimised, as a task-bar click on a minimised window leaves it), starts
// the program with the file's bytes as its exact command line, waits for it
// and reports.
int Run(int argc, char** argv) {
  const char* exe = Option(argc, argv, "--exe", nullptr);
  const char* cmdline_file = Option(argc, argv, "--cmdline-file", nullptr);
  if (!exe || !cmdline_file) return 2;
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
  if (!::CreateProcessA(exe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd, &si, &pi)) {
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
    WaitFor(FindForm, 5000);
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
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return 0;
}

BOOL CALLBACK ReportChild(HWND child, LPARAM top) {
  RECT r;
  ::GetWindowRect(child, &r);
  POINT p{r.left, r.top};
  ::ScreenToClient(reinterpret_cast<HWND>(top), &p);
  Say("child %s %ld %ld %ld %ld style %08lx exstyle %08lx text %s", ClassOf(child).c_str(), p.x,
      p.y, r.right - r.left, r.bottom - r.top,
      static_cast<unsigned long>(::GetWindowLongW(child, GWL_STYLE)),
      static_cast<unsigned long>(::GetWindowLongW(child, GWL_EXSTYLE)), Hex(TextOf(child)).c_str());
  return TRUE;
}

// inspect: the program's window, its controls, the focus and the desktop.
int Inspect() {
  HWND form = WaitFor(FindForm, 5000);
  if (!form) {
    Say("window none");
    return 1;
  }
  RECT r, c;
  ::GetWindowRect(form, &r);
  ::GetClientRect(form, &c);
  Say("window %ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
  Say("client %ld %ld", c.right, c.bottom);
  Say("style %08lx exstyle %08lx", static_cast<unsigned long>(::GetWindowLongW(form, GWL_STYLE)),
      static_cast<unsigned long>(::GetWindowLongW(form, GWL_EXSTYLE)));
  Say("title %s visible %d foreground %d topmost %d", Hex(TextOf(form)).c_str(),
      ::IsWindowVisible(form) ? 1 : 0, ::GetForegroundWindow() == form ? 1 : 0,
      (::GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0);
  const HWND owner = ::GetWindow(form, GW_OWNER);
  Say("owner %s text %s visible %d", owner ? ClassOf(owner).c_str() : "none",
      Hex(owner ? TextOf(owner) : std::wstring()).c_str(),
      owner && ::IsWindowVisible(owner) ? 1 : 0);
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  const DWORD thread = ::GetWindowThreadProcessId(form, nullptr);
  if (::GetGUIThreadInfo(thread, &gui) && gui.hwndFocus) {
    Say("focus %s", ClassOf(gui.hwndFocus).c_str());
  } else {
    Say("focus none");
  }
  RECT work;
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  Say("workarea %ld %ld %ld %ld", work.left, work.top, work.right, work.bottom);
  ::EnumChildWindows(form, ReportChild, reinterpret_cast<LPARAM>(form));
  return 0;
}

struct DialogSearch {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<DialogSearch*>(param);
  if (ClassOf(hwnd) == "#32770" && ::IsWindowVisible(hwnd) && TextOf(hwnd) == search->title) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Whether the screen shows the system's error icon in `where`: its opaque
// pixels (the same over black and over white) must match. Icon handles cannot
// be compared across processes.
bool ShowsErrorIcon(const RECT& where) {
  HICON icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32513));  // IDI_HAND
  const int size = ::GetSystemMetrics(SM_CXICON);
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size, size * 2);
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  RECT black{0, 0, size, size}, white{0, size, size, size * 2};
  ::FillRect(mem, &black, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  ::FillRect(mem, &white, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::DrawIconEx(mem, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  ::DrawIconEx(mem, 0, size, icon, size, size, 0, nullptr, DI_NORMAL);
  int opaque = 0, same = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const COLORREF a = ::GetPixel(mem, x, y);
      if (a != ::GetPixel(mem, x, y + size)) continue;
      ++opaque;
      if (::GetPixel(screen, where.left + x, where.top + y) == a) ++same;
    }
  }
  ::SelectObject(mem, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  return opaque > 0 && same * 10 >= opaque * 9;
}

BOOL CALLBACK ReportDialogChild(HWND child, LPARAM) {
  const std::string cls = ClassOf(child);
  const LONG style = ::GetWindowLongW(child, GWL_STYLE);
  if (cls == "Static" && (style & SS_TYPEMASK) == SS_ICON) {
    RECT r;
    ::GetWindowRect(child, &r);
    Say("icon %s", ShowsErrorIcon(r) ? "error" : "other");
  } else {
    Say("control %s text %s", cls.c_str(), Hex(TextOf(child)).c_str());
  }
  return TRUE;
}

// dialog TITLE [--ok]: the message box with that title, its texts and icon;
// --ok presses its button.
int Dialog(int argc, char** argv) {
  if (argc < 3) return 2;
  DialogSearch search;
  const std::string title = argv[2];
  search.title.assign(title.begin(), title.end());
  const DWORD end = ::GetTickCount() + 5000;
  while (!search.found && static_cast<LONG>(end - ::GetTickCount()) > 0) {
    ::EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    if (!search.found) ::Sleep(10);
  }
  if (!search.found) {
    Say("dialog none");
    return 1;
  }
  const HWND owner = ::GetWindow(search.found, GW_OWNER);
  RECT r;
  ::GetWindowRect(search.found, &r);
  Say("dialog found owner %s rect %ld %ld %ld %ld",
      owner && owner == FindForm() ? "form"
      : owner                      ? "other"
                                   : "none",
      r.left, r.top, r.right, r.bottom);
  ::EnumChildWindows(search.found, ReportDialogChild, 0);
  if (Flag(argc, argv, "--ok")) {
    ::PostMessageW(search.found, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 200 && ::IsWindow(search.found); ++i) ::Sleep(10);
    Say("dismissed %d", ::IsWindow(search.found) ? 0 : 1);
  }
  return 0;
}

// hold PATH FLAG: opens PATH for reading without delete sharing, as a reader
// might, and keeps it open until FLAG exists.
int Hold(int argc, char** argv) {
  if (argc < 4) return 2;
  HANDLE h = ::CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Say("hold-failed %lu", ::GetLastError());
    return 1;
  }
  Say("held");
  for (int i = 0; i < 6000 && !Exists(argv[3]); ++i) ::Sleep(10);
  ::CloseHandle(h);
  Say("released");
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

// resources EXE: what the program carries: its manifest, the icon sizes and
// the glyph bitmaps.
int Resources(int argc, char** argv) {
  if (argc < 3) return 2;
  HMODULE exe = ::LoadLibraryExA(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!exe) return 1;
  if (HRSRC r = ::FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    const char* text = static_cast<const char*>(::LockResource(::LoadResource(exe, r)));
    const std::string manifest(text, ::SizeofResource(exe, r));
    std::wstring wide(manifest.begin(), manifest.end());
    Say("manifest %s", Hex(wide).c_str());
  }
  if (HRSRC r = ::FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14))) {  // RT_GROUP_ICON
    const BYTE* dir = static_cast<const BYTE*>(::LockResource(::LoadResource(exe, r)));
    const WORD count = *reinterpret_cast<const WORD*>(dir + 4);
    for (WORD i = 0; i < count; ++i) {
      const BYTE* entry = dir + 6 + 14 * i;  // width, height, colours, reserved, planes, bpp...
      Say("icon %u %u %u", entry[0], entry[1], *reinterpret_cast<const WORD*>(entry + 6));
    }
  }
  for (int id : {101, 102, 111, 112, 121, 122}) {  // the glyphs at 1x, 1.5x, 2x
    HBITMAP b = static_cast<HBITMAP>(
        ::LoadImageW(exe, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP info{};
    if (b && ::GetObjectW(b, sizeof info, &info)) {
      Say("bitmap %d %ld %ld %u", id, info.bmWidth, info.bmHeight, info.bmBitsPixel);
    }
    if (b) ::DeleteObject(b);
  }
  ::FreeLibrary(exe);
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

BOOL CALLBACK FindTooltip(HWND hwnd, LPARAM param) {
  if (ClassOf(hwnd) == "tooltips_class32" && ::IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// tooltip: the text and the screen rectangle of the tooltip on screen, once one shows.
int Tooltip() {
  HWND tip = nullptr;
  for (int i = 0; i < 300 && !tip; ++i) {
    ::EnumWindows(FindTooltip, reinterpret_cast<LPARAM>(&tip));
    if (!tip) ::Sleep(10);
  }
  if (!tip) {
    Say("tooltip none");
    return 1;
  }
  RECT r;
  ::GetWindowRect(tip, &r);
  Say("tooltip %s rect %ld %ld %ld %ld", Hex(TextOf(tip)).c_str(), r.left, r.top, r.right,
      r.bottom);
  return 0;
}

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::wstring WideFromUtf8(const std::string& utf8) {
  std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(
                        CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0)),
                    L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        static_cast<int>(wide.size()));
  return wide;
}

// The UTF-8 text of `arg`: hex digits, or the bytes of the file after "--file".
std::string TextArgument(int argc, char** argv, int i) {
  if (i + 1 < argc && std::strcmp(argv[i], "--file") == 0) return ReadAll(argv[i + 1]);
  std::string utf8;
  for (const char* p = argv[i]; p[0] && p[1]; p += 2) {
    unsigned v = 0;
    std::sscanf(p, "%2x", &v);
    utf8 += static_cast<char>(v);
  }
  return utf8;
}

// The form's answer field; without one, says "edit none" for the caller of the probe.
HWND FindEdit() {
  HWND form = WaitFor(FindForm, 5000);
  HWND edit = form ? ::FindWindowExW(::FindWindowExW(form, nullptr, L"BrimquellPanel", nullptr),
                                     nullptr, L"Edit", nullptr)
                   : nullptr;
  if (!edit) Say("edit none");
  return edit;
}

// settext HEX | settext --file PATH: puts the UTF-8 text into the answer field
// as Unicode, as a paste of text the keyboard could not type would.
int SetText(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::wstring wide = WideFromUtf8(TextArgument(argc, argv, 2));
  HWND edit = FindEdit();
  if (!edit) return 1;
  ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  Say("set %ld", static_cast<long>(::SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0)));
  return 0;
}

// paste HEX | paste --file PATH: puts the UTF-8 text on the clipboard and has
// the answer field paste it, as Ctrl+V does; reports the field's length.
int Paste(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::wstring wide = WideFromUtf8(TextArgument(argc, argv, 2));
  HWND edit = FindEdit();
  if (!edit) return 1;
  // The clipboard takes data only from an owner window.
  HWND owner = ::CreateWindowExW(0, L"Static", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
  HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  if (!owner || !data || !::OpenClipboard(owner)) {
    Say("clipboard-failed %lu", ::GetLastError());
    return 1;
  }
  std::memcpy(::GlobalLock(data), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  ::GlobalUnlock(data);
  ::EmptyClipboard();
  const bool put = ::SetClipboardData(CF_UNICODETEXT, data) != nullptr;
  ::CloseClipboard();
  if (!put) {
    Say("clipboard-failed %lu", ::GetLastError());
    return 1;
  }
  ::SendMessageW(edit, WM_PASTE, 0, 0);
  Say("pasted %ld", static_cast<long>(::SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0)));
  ::DestroyWindow(owner);
  return 0;
}

struct FormCount {
  int all = 0, visible = 0;
};

BOOL CALLBACK CountForm(HWND hwnd, LPARAM param) {
  auto* count = reinterpret_cast<FormCount*>(param);
  if (ClassOf(hwnd) == "TNolt") {
    ++count->all;
    if (::IsWindowVisible(hwnd)) ++count->visible;
  }
  return TRUE;
}

// forms: how many windows of the program's class there are, and how many show.
int Forms() {
  FormCount count;
  ::EnumWindows(CountForm, reinterpret_cast<LPARAM>(&count));
  Say("forms %d visible %d", count.all, count.visible);
  return 0;
}

// canwrite DIR: whether this session's Wine can create a file in DIR.
int CanWrite(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string probe = std::string(argv[2]) + "\\probe.tmp";
  HANDLE h = ::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Say("writable 0 error %lu", ::GetLastError());
    return 0;
  }
  ::CloseHandle(h);
  ::DeleteFileA(probe.c_str());
  Say("writable 1");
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

// The program's live GDI objects, read from its GDI handle table (Wine has no
// GetGuiResources): the PEB holds the table's address at 0x94; 0x10000
// entries of 24 bytes, byte 14 (the type) non-zero while the object lives.
long CountGdiObjects(DWORD pid, std::string* kinds) {
  using QueryProcess = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<QueryProcess>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  HANDLE process = ::OpenProcess(PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (!query || !process) return -1;
  struct {
    LONG exit_status;
    void* peb;
    ULONG_PTR affinity, priority, pid, parent;
  } basic{};
  long live = -1;
  std::uint32_t table = 0;
  constexpr std::size_t kEntries = 0x10000, kEntrySize = 24;
  std::vector<unsigned char> entries(kEntries * kEntrySize);
  SIZE_T got = 0;
  if (query(process, 0, &basic, sizeof basic, nullptr) == 0 &&
      ::ReadProcessMemory(process, static_cast<char*>(basic.peb) + 0x94, &table, sizeof table,
                          &got) &&
      table &&
      ::ReadProcessMemory(process, reinterpret_cast<void*>(static_cast<ULONG_PTR>(table)),
                          entries.data(), entries.size(), &got) &&
      got == entries.size()) {
    live = 0;
    std::map<int, long> by_type;
    for (std::size_t i = 0; i < kEntries; ++i) {
      const int type = entries[i * kEntrySize + 14];
      if (type) ++live, ++by_type[type];
    }
    for (const auto& [type, count] : by_type) {
      *kinds += " " + std::to_string(type) + ":" + std::to_string(count);
    }
  }
  ::CloseHandle(process);
  return live;
}

// gdi: how many GDI objects the program's process holds now, then how many of
// each type (type:count), to tell what grew.
int Gdi() {
  HWND form = WaitFor(FindForm, 5000);
  DWORD pid = 0;
  if (!form || !::GetWindowThreadProcessId(form, &pid)) return 1;
  std::string kinds;
  const long n = CountGdiObjects(pid, &kinds);
  Say("gdi %ld types%s", n, kinds.c_str());
  return n < 0 ? 1 : 0;
}

// refresh N: clicks the refresh button N times, each click handled before the next.
int Refresh(int argc, char** argv) {
  if (argc < 3) return 2;
  HWND form = WaitFor(FindForm, 5000);
  HWND bar = nullptr, button = nullptr;
  // The bottom panel holds the answer field and the two buttons; the first button refreshes.
  while (form && (bar = ::FindWindowExW(form, bar, L"BrimquellPanel", nullptr)) != nullptr) {
    if ((button = ::FindWindowExW(bar, nullptr, L"BrimquellButton", nullptr)) != nullptr) break;
  }
  if (!button) {
    Say("button none");
    return 1;
  }
  const int n = std::atoi(argv[2]);
  for (int i = 0; i < n; ++i) {
    ::SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
  Say("refreshed %d", n);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  if (command == "run") return Run(argc, argv);
  if (command == "inspect") return Inspect();
  if (command == "dialog") return Dialog(argc, argv);
  if (command == "hold") return Hold(argc, argv);
  if (command == "close") return Close();
  if (command == "terminate") return Terminate();
  if (command == "resources") return Resources(argc, argv);
  if (command == "tooltip") return Tooltip();
  if (command == "settext") return SetText(argc, argv);
  if (command == "paste") return Paste(argc, argv);
  if (command == "forms") return Forms();
  if (command == "canwrite") return CanWrite(argc, argv);
  if (command == "popup") return Popup();
  if (command == "gdi") return Gdi();
  if (command == "refresh") return Refresh(argc, argv);
  if (command == "acp") {
    Say("acp %u", ::GetACP());
    return 0;
  }
  return 2;
}
