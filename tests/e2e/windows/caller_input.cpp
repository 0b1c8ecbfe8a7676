// The caller fixture's input beyond the keyboard: Unicode text put into the
// answer field or pasted from the clipboard, and refresh clicks by the thousand.

#include "caller.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bq_caller {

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

}  // namespace bq_caller
