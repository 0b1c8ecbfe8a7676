// The caller fixture's shared pieces: the report lines, the texts of other
// processes' windows, the message pump, the command-line options, and each
// command (one a file: launch, probes, input, files, GDI objects).
#pragma once

#include <windows.h>

#include <string>

namespace bq_caller {

inline constexpr wchar_t kCallerClass[] = L"BqCallerWindow";
inline constexpr wchar_t kFormClass[] = L"TNolt";

// caller_util.cpp
void Say(const char* format, ...);
std::string Hex(const std::wstring& text);
std::wstring TextOf(HWND hwnd);
std::string ClassOf(HWND hwnd);
void Pump(DWORD ms);
HWND FindForm();
HWND WaitFor(HWND (*find)(), DWORD ms);
const char* Option(int argc, char** argv, const char* name, const char* fallback);
bool Flag(int argc, char** argv, const char* name);
bool Exists(const char* path);
std::string ReadAll(const char* path);
std::wstring WideFromUtf8(const std::string& utf8);
std::string TextArgument(int argc, char** argv, int i);

// caller_launch.cpp
int Run(int argc, char** argv);
int Terminate();
int Close();
int Minimize();
int Popup();

// caller_probes.cpp
int Inspect();
int Monitors();
int Dialog(int argc, char** argv);
int Resources(int argc, char** argv);
int Tooltip();
int NoTooltip();
int Forms();
int Taskbar();

// caller_input.cpp
int SetText(int argc, char** argv);
int Paste(int argc, char** argv);
int Refresh(int argc, char** argv);
int Keys(int argc, char** argv);

// caller_files.cpp
int Hold(int argc, char** argv);
int CanWrite(int argc, char** argv);

// caller_gdi.cpp
int Gdi();

}  // namespace bq_caller
