// The native side of a form on Win32: one top-level window, a child window per
// control, a tooltip window for the hints.
#pragma once
#include <memory>

#include "backends/win32/win32_api.h"
#include "forms/platform.h"

namespace bq::win32 {

// `owner` (may be null) owns the form's window: the application's window,
// which carries the task-bar button in its place.
std::unique_ptr<FormPeer> CreateWin32FormPeer(HINSTANCE instance, TForm& form, HWND owner);

}  // namespace bq::win32
