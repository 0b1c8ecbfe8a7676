// The drawing layer the widgets paint with, in rectangles, lines, pixels and
// strings: each window draws into a back pixmap of its own size, which goes
// to the window on expose and after each paint. Text is Xft's, in faces
// opened once by family, style and pixel size (the density's). No widget
// speaks Xft or Xlib drawing itself.
#pragma once
// The widget layer first: X's macros (None, Bool) would spoil its names.
#include "forms/forms.h"

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "forms/types.h"

namespace bq::x11 {

struct State;

// A face of the widgets' text: what the caption and the field are drawn in.
struct Face {
  XftFont* font = nullptr;
  int ascent = 0, descent = 0;
  int Height() const { return ascent + descent; }
  explicit operator bool() const { return font != nullptr; }
};

// The faces, opened on first use and kept for the program's life.
class Faces {
 public:
  explicit Faces(State& state) : state_(state) {}
  ~Faces();
  // `family` as the widget layer names it (fontconfig resolves it to a real
  // face), `pixels` the em height; an empty face when none opens.
  Face Get(const std::string& family, TFontStyles style, int pixels);
  // The face of a control's font at its form's density.
  Face For(const TFont& font, int ppi) {
    return Get(font.Name, font.Style, PointsToPixels(font.Size, ppi));
  }
  // The advance of `text` (UTF-8) in `face`, in pixels.
  int Width(const Face& face, std::string_view text) const;

 private:
  State& state_;
  std::map<std::tuple<std::string, int, int>, XftFont*> open_;
  std::string defaults_;  // Xft's settings for the screen, asked once
};

// 0x00RRGGBB, the pixels of the canvas bitmap and of the button faces.
using Rgb = std::uint32_t;
inline Rgb RgbOf(TColor color) { return PixelOf(ClassicColor(color)); }

class Surface {
 public:
  // Draws for `window` (of the screen's visual), `width` x `height`.
  Surface(State& state, Window window, int width, int height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Drawing is kept inside `r` until the next Clip or NoClip.
  void Clip(const TRect& r);
  void NoClip();
  void Fill(const TRect& r, Rgb rgb);
  // The one-pixel outline just inside `r`.
  void Frame(const TRect& r, Rgb rgb);
  void Line(int x0, int y0, int x1, int y1, Rgb rgb, int width = 1);
  // The outline of `r` in dots, one pixel on and one off round the edge
  // from its top-left corner (the focus mark).
  void DottedFrame(const TRect& r, Rgb rgb);
  // A filled circle in the `diameter` square with its top-left at (x, y),
  // its rim included.
  void Disc(int x, int y, int diameter, Rgb rgb);
  // `text` (UTF-8) with its baseline at y.
  void Text(const Face& face, int x, int baseline, std::string_view text, Rgb rgb);
  // `width` x `height` pixels (0x00RRGGBB, `stride` pixels a row) with the
  // top-left at (x, y).
  void Pixels(int x, int y, int width, int height, const Rgb* pixels, int stride);
  // What has been drawn inside `r` onto the window.
  void Show(const TRect& r);
  void ShowAll() { Show(TRect{0, 0, width_, height_}); }

 private:
  unsigned long PixelFor(Rgb rgb) const;
  const XftColor& ColorFor(Rgb rgb);

  State& state_;
  Window window_;
  int width_, height_;
  Pixmap back_ = None;
  GC gc_ = nullptr;
  XftDraw* xft_ = nullptr;
  std::map<Rgb, XftColor> colors_;
  XImage* image_ = nullptr;  // reused for Pixels
  int shift_r_ = 16, shift_g_ = 8, shift_b_ = 0;
  bool plain_rgb_ = true;  // the visual's pixels are 0x00RRGGBB already
};

}  // namespace bq::x11
