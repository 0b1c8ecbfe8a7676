// The one pixel layout this backend hands to GDI: a top-down 32-bit DIB whose
// pixels are 0x00RRGGBB, the layout of the widget layer's pictures and of the
// canvas, so pixels pass between them as they are.
#pragma once
#include "backends/win32/win32_api.h"

namespace bq::win32 {

inline BITMAPINFO TopDownInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: the top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A DIB section of that layout; *bits gets its memory. Null, and *bits null,
// when GDI gives no section or no memory for it.
inline HBITMAP CreateTopDownSection(HDC dc, int width, int height, void** bits) {
  const BITMAPINFO info = TopDownInfo(width, height);
  *bits = nullptr;
  HBITMAP section = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
  if (!*bits && section) {
    ::DeleteObject(section);
    return nullptr;
  }
  return section;
}

}  // namespace bq::win32
