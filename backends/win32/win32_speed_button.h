// A speed button as a window of our own class. It reports the pointer to its
// TSpeedButton, which decides the look and what a click is (forms/), and
// paints the face that the control describes.
#pragma once
#include "backends/win32/win32_api.h"

namespace bq::win32 {

class SpeedButtonWindow {
 public:
  explicit SpeedButtonWindow(TSpeedButton& button) : button_(button) {}
  // The window procedure of the button's window.
  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

 private:
  void Paint(HWND hwnd, HDC dc);

  TSpeedButton& button_;
  bool tracking_ = false;  // WM_MOUSELEAVE has been asked for
};

}  // namespace bq::win32
