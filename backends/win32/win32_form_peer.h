// The native side of a form on Win32: one top-level window, a child window per
// control, a tooltip window for the hints.
#pragma once
#include <memory>

#include "backends/win32/win32_api.h"
#include "forms/platform.h"

namespace bq::win32 {

std::unique_ptr<FormPeer> CreateWin32FormPeer(HINSTANCE instance, TForm& form);

}  // namespace bq::win32
