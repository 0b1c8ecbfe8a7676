// How a TFont becomes a GDI font. Both uses ask for the character height (a
// negative height: the em, as a size in points means) in the face and style
// the widget layer names; they differ in precision and quality, and the
// canvas takes only an outline face.
#include "backends/win32/win32_fonts.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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

namespace {

// Whether `font` has a glyph for every character of `text` that needs one.
bool Covers(HFONT font, std::wstring_view text) {
  UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  if (!dc || !font) return false;
  SelectScope select(dc.get(), font);
  std::vector<WORD> glyphs(text.size());
  if (::GetGlyphIndicesW(dc.get(), text.data(), static_cast<int>(text.size()), glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
    return true;  // cannot tell: the design stands
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    const bool needs_glyph = c > L' ' && (c < 0xD800 || c > 0xDFFF);
    if (needs_glyph && glyphs[i] == 0xFFFF) return false;
  }
  return true;
}

}  // namespace

UniqueFont CreateFontShowing(const LOGFONTW& lf, std::wstring_view text) {
  // "MS Sans Serif" with the default character set can resolve to a face
  // without Cyrillic (the bitmap sserife.fon under a western or Japanese code
  // page), and the built-in texts are Russian.
  UniqueFont designed(::CreateFontIndirectW(&lf));
  if (text.empty() || Covers(designed.get(), text)) return designed;
  std::vector<std::wstring> faces{lf.lfFaceName};
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    faces.emplace_back(metrics.lfMessageFont.lfFaceName);
  }
  faces.emplace_back(L"Microsoft Sans Serif");
  faces.emplace_back(L"Tahoma");
  for (const std::wstring& face : faces) {
    for (BYTE charset : {BYTE{RUSSIAN_CHARSET}, BYTE{DEFAULT_CHARSET}}) {
      LOGFONTW other = lf;
      other.lfCharSet = charset;
      std::fill(std::begin(other.lfFaceName), std::end(other.lfFaceName), L'\0');
      face.copy(other.lfFaceName, LF_FACESIZE - 1);
      UniqueFont font(::CreateFontIndirectW(&other));
      if (font && Covers(font.get(), text)) return font;
    }
  }
  return designed;
}

HFONT CreateGdiFont(const TFont& font, int pixels, FontUse use, std::wstring_view shows) {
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
    return CreateFontShowing(lf, shows).release();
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
