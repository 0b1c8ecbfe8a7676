// The caller fixture's probes of what the program shows: its window and
// controls, its error box, the resources it carries, its hints, and how many
// of its windows there are.

#include "caller.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bq_caller {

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

BOOL CALLBACK ReportMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(monitor, &info)) return TRUE;
  const RECT &m = info.rcMonitor, &w = info.rcWork;
  Say("monitor %ld %ld %ld %ld work %ld %ld %ld %ld", m.left, m.top, m.right, m.bottom, w.left,
      w.top, w.right, w.bottom);
  return TRUE;
}

// monitors: each monitor and its work area, as the program reads them.
int Monitors() {
  ::EnumDisplayMonitors(nullptr, nullptr, ReportMonitor, 0);
  return 0;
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
    // A button by its name (its window text); the field's text is on its child line.
    const std::string cls = ClassOf(gui.hwndFocus);
    Say("focus %s text %s", cls.c_str(),
        Hex(cls == "Edit" ? std::wstring() : TextOf(gui.hwndFocus)).c_str());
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
    // The box can be found before it is painted: the icon is looked for on
    // the screen until it shows, for five seconds.
    bool error = ShowsErrorIcon(r);
    for (int i = 0; i < 250 && !error; ++i) {
      ::Sleep(20);
      error = ShowsErrorIcon(r);
    }
    Say("icon %s", error ? "error" : "other");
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

// no-tooltip: once no tooltip shows (one shown earlier has gone), within ten seconds.
int NoTooltip() {
  HWND tip = nullptr;
  for (int i = 0; i < 1000; ++i) {
    tip = nullptr;
    ::EnumWindows(FindTooltip, reinterpret_cast<LPARAM>(&tip));
    if (!tip) {
      Say("tooltip gone");
      return 0;
    }
    ::Sleep(10);
  }
  Say("tooltip still %s", Hex(TextOf(tip)).c_str());
  return 1;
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

// taskbar: the buttons of the shell's task bar (Wine's shell desktop), one
// "button TEXT-HEX LEFT TOP RIGHT BOTTOM PRESSED" line each, in screen
// pixels; TEXT is the title of the window the button stands for (each
// button's id is that window's handle), "-" for the Start button.
int Taskbar() {
  const HWND tray = ::FindWindowW(L"Shell_TrayWnd", nullptr);
  if (!tray) {
    Say("taskbar none");
    return 1;
  }
  for (HWND b = ::GetWindow(tray, GW_CHILD); b; b = ::GetWindow(b, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(b) || ClassOf(b) != "Button") continue;
    const HWND stands_for = reinterpret_cast<HWND>(::GetWindowLongPtrW(b, GWLP_ID));
    RECT r;
    ::GetWindowRect(b, &r);
    const LRESULT state = ::SendMessageW(b, BM_GETSTATE, 0, 0);
    Say("button %s %ld %ld %ld %ld %d", Hex(stands_for ? TextOf(stands_for) : L"").c_str(), r.left,
        r.top, r.right, r.bottom, (state & BST_PUSHED) ? 1 : 0);
  }
  return 0;
}

}  // namespace bq_caller
