// The caller fixture's helpers: every report is a "key value..." line on
// stdout, texts go out as UTF-8 hex; the message pump, the waits for a
// window, and the command-line options.

#include "caller.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace bq_caller {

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

}  // namespace bq_caller
