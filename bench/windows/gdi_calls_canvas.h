// The canvas primitives as one GDI call each on a GdiBitmap's DC: SetPixelV
// per dot, TextOutW per character (of the ANSI code page, as the canvas takes
// them), the font and pen selected for every call.
// This is the straightforward way to draw on GDI; the GDI canvas must give the
// same pixels for the same drawing (tests/e2e/windows/canvas_check.cpp), and
// the benchmark times the two side by side.
#pragma once
#include "backends/win32/win32_api.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backends/win32/win32_canvas.h"
#include "backends/win32/win32_fonts.h"
#include "backends/win32/win32_handles.h"
#include "backends/win32/win32_text.h"
#include "forms/canvas.h"

namespace bq::win32 {

class GdiCallsCanvas : public TCanvas {
 public:
  // Draws on `bitmap`'s DC; its own canvas must not be used on the same bitmap.
  GdiCallsCanvas(GdiBitmap& bitmap, int ppi) : bitmap_(bitmap), ppi_(ppi) {}
  ~GdiCallsCanvas() override {
    // Ours must not stay selected once they are deleted.
    ::SelectObject(bitmap_.Dc(), ::GetStockObject(SYSTEM_FONT));
    ::SelectObject(bitmap_.Dc(), ::GetStockObject(BLACK_PEN));
  }

  TRect ClipRect() const override { return {0, 0, bitmap_.Width(), bitmap_.Height()}; }
  int PixelsPerInch() const override { return ppi_; }

  void FillRect(const TRect& r) override {
    const RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    ::SetDCBrushColor(bitmap_.Dc(), ColorRefFrom(Brush.Color));
    ::FillRect(bitmap_.Dc(), &rc, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  }

  void SetPixel(int x, int y, TColor color) override {
    ::SetPixelV(bitmap_.Dc(), x, y, ColorRefFrom(color));
  }

  int TextHeight(std::string_view text) override {
    SelectFont();
    const std::wstring wide = WideFromAnsi(text);
    SIZE size{};
    ::GetTextExtentPoint32W(bitmap_.Dc(), wide.data(), static_cast<int>(wide.size()), &size);
    return size.cy;
  }

  void TextOut(int x, int y, std::string_view text) override {
    const HDC dc = bitmap_.Dc();
    SelectFont();
    ::SetTextColor(dc, ColorRefFrom(Font.Color));
    if (Brush.Style == TBrushStyle::bsClear) {
      ::SetBkMode(dc, TRANSPARENT);
    } else {
      ::SetBkMode(dc, OPAQUE);
      ::SetBkColor(dc, ColorRefFrom(Brush.Color));
    }
    ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    const std::wstring wide = WideFromAnsi(text);
    ::TextOutW(dc, x, y, wide.data(), static_cast<int>(wide.size()));
  }

  void LineTo(int x, int y) override {
    const HDC dc = bitmap_.Dc();
    const COLORREF colour = ColorRefFrom(Pen.Color);
    auto it = pens_.find(colour);
    if (it == pens_.end()) {
      it = pens_.emplace(colour, UniquePen(::CreatePen(PS_SOLID, 1, colour))).first;
    }
    ::SelectObject(dc, it->second.get());
    ::MoveToEx(dc, PenPos.X, PenPos.Y, nullptr);
    ::LineTo(dc, x, y);
    PenPos = {x, y};
  }

 private:
  void SelectFont() {
    ::SelectObject(bitmap_.Dc(), fonts_.Get(Font, PointsToPixels(Font.Size, ppi_)).font.get());
  }

  GdiBitmap& bitmap_;
  int ppi_;
  FontCache<> fonts_{FontUse::Canvas};  // the canvas's fonts, so both draw alike
  std::map<COLORREF, UniquePen> pens_;
};

// A bitmap's DIB section pixels, once GDI has finished with them, for comparing
// what the two canvases drew.
inline std::vector<std::uint32_t> DibPixels(const GdiBitmap& bitmap) {
  ::GdiFlush();
  DIBSECTION dib{};
  const HGDIOBJ object = ::GetCurrentObject(bitmap.Dc(), OBJ_BITMAP);
  if (!::GetObjectW(object, sizeof dib, &dib) || !dib.dsBm.bmBits) return {};
  const auto* bits = static_cast<const std::uint32_t*>(dib.dsBm.bmBits);
  return {bits, bits + static_cast<std::size_t>(bitmap.Width()) * bitmap.Height()};
}

}  // namespace bq::win32
