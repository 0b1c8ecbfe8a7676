// How a TFont becomes a GDI font. Both uses ask for the character height (a
// negative height: the em, as a size in points means) in the face and style
// the widget layer names; they differ in precision and quality, and the
// canvas takes only an outline face.
#include "backends/win32/win32_fonts.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "backends/win32/win32_text.h"

namespace bq::win32 {

bool IsOutlineFont(HFONT font) {
  UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  if (!dc || !font) return false;
  SelectScope select(dc.get(), font);
  // Only TrueType and OpenType faces have outline metrics; bitmap and vector
  // (plotter) faces have none.
  return ::GetOutlineTextMetricsW(dc.get(), 0, nullptr) != 0;
}

HFONT CreateGdiFont(const TFont& font, int pixels, FontUse use) {
  LOGFONTW lf{};
  lf.lfHeight = -pixels;
  lf.lfWeight = (font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (font.Style & fsItalic) ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring face = WideFromUtf8(font.Name);
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  if (use == FontUse::Controls) {
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    return ::CreateFontIndirectW(&lf);
  }
  // Without anti-aliasing every pixel of a character is its font colour,
  // which the canvas relies on. Only an outline face will do: "MS Sans Serif"
  // is a bitmap face on Windows (sserife.fon), which OUT_TT_PRECIS still takes
  // when no outline face has the name; stretched, its glyphs snap to 20 or 40
  // pixels and Wine paints stray pixels under them. Wine ignores
  // OUT_TT_ONLY_PRECIS, so the face that came is checked, and the family's
  // outline face (or another common one) asked for by name in its place.
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  HFONT first = ::CreateFontIndirectW(&lf);
  if (!first || IsOutlineFont(first)) return first;
  // The system's own character set first; the western one where that has no
  // outline face (a Japanese system without Japanese outline fonts).
  for (BYTE charset : {BYTE{DEFAULT_CHARSET}, BYTE{ANSI_CHARSET}}) {
    for (const wchar_t* other_face : {L"Microsoft Sans Serif", L"Arial", L"Tahoma"}) {
      LOGFONTW other_lf = lf;
      other_lf.lfCharSet = charset;
      std::fill(std::begin(other_lf.lfFaceName), std::end(other_lf.lfFaceName), L'\0');
      std::wstring_view(other_face).copy(other_lf.lfFaceName, LF_FACESIZE - 1);
      HFONT other = ::CreateFontIndirectW(&other_lf);
      if (other && IsOutlineFont(other)) {
        ::DeleteObject(first);
        return other;
      }
      if (other) ::DeleteObject(other);
    }
  }
  return first;  // no outline face on this system at all
}

}  // namespace bq::win32
