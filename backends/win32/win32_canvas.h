// TBitmap and TCanvas on GDI: a 32-bit DIB section selected into a memory DC,
// with the canvas primitives the challenge drawing uses. Fonts are cached per
// face, pixel height and style, pens per colour.
#pragma once
#include "backends/win32/win32_api.h"

#include <map>
#include <string>
#include <tuple>

#include "backends/win32/win32_handles.h"
#include "forms/canvas.h"

namespace bq::win32 {

// TColor to a GDI COLORREF; system colours are looked up.
COLORREF ColorRefFrom(TColor color);

class GdiBitmap;

class GdiCanvas : public TCanvas {
 public:
  GdiCanvas(GdiBitmap& bitmap, int ppi) : bitmap_(bitmap), ppi_(ppi) {}
  TRect ClipRect() const override;
  void FillRect(const TRect& r) override;
  void SetPixel(int x, int y, TColor color) override;
  int TextHeight(std::string_view text) override;
  void TextOut(int x, int y, std::string_view text) override;
  void LineTo(int x, int y) override;

 private:
  void SelectFont();
  GdiBitmap& bitmap_;
  int ppi_;
  // Cached per face, pixel height and style; the DC keeps the one in use selected.
  std::map<std::tuple<std::string, int, TFontStyles>, UniqueFont> fonts_;
  std::map<COLORREF, UniquePen> pens_;
};

class GdiBitmap : public TBitmap {
 public:
  GdiBitmap(int width, int height, int ppi);
  ~GdiBitmap() override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  TCanvas& Canvas() override { return canvas_; }

  // The memory DC the picture is selected into, for blitting it to a window.
  HDC Dc() const { return dc_.get(); }

 private:
  friend class GdiCanvas;
  int width_, height_;
  UniqueMemoryDc dc_;
  UniqueBitmap dib_;
  // What the fresh DC held, put back before the DC and our objects go.
  HGDIOBJ original_bitmap_ = nullptr;
  HGDIOBJ original_font_ = nullptr;
  HGDIOBJ original_pen_ = nullptr;
  GdiCanvas canvas_;
};

}  // namespace bq::win32
