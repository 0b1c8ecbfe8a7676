// The form as Windows' accessibility interface (MSAA) shows it to screen
// readers and automation: our own IAccessible objects, made only when a
// reader asks a window for one (WM_GETOBJECT), from the tree the core
// describes (forms/accessible.h). The system's own objects would call our
// windows "client" with no role, no action and no label.
#pragma once
#include "backends/win32/win32_api.h"

namespace bq::win32 {

// What the objects need of the form's windows; the form peer is one. An
// object that outlives its host (a reader may hold it after the window has
// gone) answers that it is no longer connected.
class AccessibleHost {
 public:
  virtual const TForm& AccessibleForm() const = 0;
  // The window of `control`; the form's own for the form.
  virtual HWND AccessibleWindow(const TControl& control) const = 0;

 protected:
  AccessibleHost();
  ~AccessibleHost();
  AccessibleHost(const AccessibleHost&) = delete;
  AccessibleHost& operator=(const AccessibleHost&) = delete;
};

// The answer to WM_GETOBJECT sent to the window of `control` (the form's own
// included): an object for the client area (and for the form, its window
// too), or 0 for the system to answer as it would. The first answer loads
// the accessibility libraries and COM; a start no reader looks at pays nothing.
LRESULT AnswerGetObject(AccessibleHost& host, const TControl& control, WPARAM wparam,
                        LPARAM lparam);

// A button's default action is posted to its window as this message, so that
// the press runs from the message loop as a click does, not inside the
// reader's call (confirming ends the program).
inline constexpr UINT kAccessiblePress = WM_APP + 0x41;

}  // namespace bq::win32
