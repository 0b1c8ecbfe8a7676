// What the controls' windows show and report: the painting of a panel and of
// the image, a press or a key passed to its control, and the tooltips of the hints.
// The peer's window procedures (win32_form_messages.cpp) route their messages here.
#pragma once
#include "backends/win32/win32_api.h"

#include <map>

#include "backends/win32/win32_handles.h"

namespace bq::win32 {

// Fills `r` with `color`, system colours as Windows has them.
void FillWith(HDC dc, const RECT& r, TColor color);
// Flat: the panel's colour and its caption centred in one line, in `font`.
void PaintPanel(HWND hwnd, HDC dc, const TPanel& panel, HFONT font);
// The picture, or before there is one the parent's colour.
void PaintImage(HWND hwnd, HDC dc, const TImage& image);
// A button press (WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN) reported to
// `control` in its own client coordinates; false for any other message.
bool ReportPress(TControl& control, UINT msg, LPARAM lparam);
// A key pressed in `control` (WM_KEYDOWN) that the form answers, reported as
// its action: Tab and Shift+Tab the focus round, Space and Enter a press (not
// a held key's repeats); with Ctrl or Alt none. True when the form took it:
// the key goes no further.
bool ReportKey(TControl& control, WPARAM key, LPARAM lparam);
// The tooltip window, owned by `form_window`, with the hint of each control
// in `windows` that asks for it; none if the system gives no tooltip window.
// Its font, the tooltips' own unless that cannot show the hints, goes to
// *font, which must outlive the window. The common controls are loaded by
// the first call: nothing else needs them, and loading them (under Wine
// their start-up registers every control class and reads their bitmaps) is
// the largest single cost a start would otherwise pay before the window.
UniqueWindow CreateHintWindow(HINSTANCE instance, HWND form_window,
                              const std::map<const TControl*, HWND>& windows, UniqueFont* font);

}  // namespace bq::win32
