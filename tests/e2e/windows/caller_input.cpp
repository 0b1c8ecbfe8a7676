// The caller fixture's input beyond what xdotool types: Unicode text put into
// the answer field, pasted from the clipboard or typed as keys, and refresh
// clicks by the thousand.

#include "caller.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

namespace {

INPUT Key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

// A named key, as xdotool names them: Left, Right, Home, End, BackSpace,
// Delete, Tab, Return, space, Escape, or a letter (for ctrl+z); 0 for none.
WORD VirtualKey(const std::string& name) {
  static const struct {
    const char* name;
    WORD vk;
  } keys[] = {{"Left", VK_LEFT},    {"Right", VK_RIGHT},    {"Home", VK_HOME},
              {"End", VK_END},      {"BackSpace", VK_BACK}, {"Delete", VK_DELETE},
              {"Tab", VK_TAB},      {"Return", VK_RETURN},  {"space", VK_SPACE},
              {"Escape", VK_ESCAPE}};
  for (const auto& k : keys) {
    if (name == k.name) return k.vk;
  }
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
    return static_cast<WORD>(name[0] - 'a' + 'A');
  return 0;
}

}  // namespace

// keys KEY...: the keys pressed, in order, as the keyboard sends them to the
// window in the foreground (SendInput): a named key with any ctrl+ and
// shift+ before it ("ctrl+z", "shift+Left"), or "text:HEX", UTF-8 text typed
// as Unicode keys (the characters a keyboard of another language makes).
int Keys(int argc, char** argv) {
  std::vector<INPUT> inputs;
  for (int i = 2; i < argc; ++i) {
    std::string key = argv[i];
    if (key.rfind("text:", 0) == 0) {
      std::string utf8;
      for (std::size_t j = 5; j + 1 < key.size(); j += 2) {
        utf8 += static_cast<char>(std::strtoul(key.substr(j, 2).c_str(), nullptr, 16));
      }
      for (wchar_t unit : WideFromUtf8(utf8)) {
        for (bool up : {false, true}) {
          INPUT in{};
          in.type = INPUT_KEYBOARD;
          in.ki.wScan = static_cast<WORD>(unit);
          in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
          inputs.push_back(in);
        }
      }
      continue;
    }
    std::vector<WORD> modifiers;
    for (;;) {
      if (key.rfind("ctrl+", 0) == 0) {
        modifiers.push_back(VK_CONTROL);
        key = key.substr(5);
      } else if (key.rfind("shift+", 0) == 0) {
        modifiers.push_back(VK_SHIFT);
        key = key.substr(6);
      } else {
        break;
      }
    }
    const WORD vk = VirtualKey(key);
    if (!vk) {
      Say("key-unknown %s", argv[i]);
      return 2;
    }
    for (WORD m : modifiers) inputs.push_back(Key(m, false));
    inputs.push_back(Key(vk, false));
    inputs.push_back(Key(vk, true));
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) inputs.push_back(Key(*m, true));
  }
  const UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Say("keys %u of %u", sent, static_cast<unsigned>(inputs.size()));
  return sent == inputs.size() ? 0 : 1;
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
