// The Windows headers as the backend includes them. They define macros that
// would rename the widget layer's own members and helpers (TCanvas::TextOut,
// bq::RGB, GetRValue ...); those are taken back here, and
// the backend calls the A or W entry points by their full names. The widget
// layer's headers come first: they declare WM_SYSCOMMAND, SC_MOVE and
// HTCAPTION themselves, with the values the Windows macros then repeat.
#pragma once
#include "answer/file_ops.h"
#include "forms/canvas.h"
#include "forms/forms.h"
#include "forms/platform.h"
#include "forms/types.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// After windows.h, which it needs.
#include <commctrl.h>

#undef RGB
#undef GetRValue
#undef GetGValue
#undef GetBValue
#undef TextOut
#undef CreateFont
#undef DrawText

namespace bq::win32 {

constexpr COLORREF ColorRef(unsigned r, unsigned g, unsigned b) {
  return static_cast<COLORREF>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

}  // namespace bq::win32
