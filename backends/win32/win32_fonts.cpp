// How a TFont becomes a GDI font. Both uses ask for the character height (a
// negative height: the em, as a size in points means) in the face and style
// the widget layer names; they differ only in precision and quality.
#include "backends/win32/win32_fonts.h"

#include "backends/win32/win32_text.h"

namespace bq::win32 {

HFONT CreateGdiFont(const TFont& font, int pixels, FontUse use) {
  LOGFONTW lf{};
  lf.lfHeight = -pixels;
  lf.lfWeight = (font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (font.Style & fsItalic) ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  if (use == FontUse::Canvas) {
    // Outline precision keeps the face scalable: a bitmap face of the same
    // name would snap to its few designed sizes. Without anti-aliasing every
    // pixel of a character is its font colour, which the canvas relies on.
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfQuality = NONANTIALIASED_QUALITY;
  } else {
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
  }
  const std::wstring face = WideFromUtf8(font.Name);
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  return ::CreateFontIndirectW(&lf);
}

}  // namespace bq::win32
