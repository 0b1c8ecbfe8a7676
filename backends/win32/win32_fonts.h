// GDI fonts for the widget layer's TFont, made on first use, once per face,
// character height and style, and kept as long as their cache: the one font
// cache of the canvas, of the form's controls and of the benchmark's plain
// GDI canvas.
#pragma once
#include "backends/win32/win32_api.h"

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "backends/win32/win32_handles.h"
#include "forms/types.h"

namespace bq::win32 {

enum class FontUse {
  Canvas,    // the challenge: outline faces only, glyphs in one pure colour
  Controls,  // captions and the answer field: the system's own rendering
};

// A new GDI font for `font` at a character height of `pixels`. For the
// canvas always an outline (TrueType or OpenType) face where the system has
// one. For the controls, when `shows` is given, a font that has a glyph for
// each of its characters (see CreateFontShowing).
HFONT CreateGdiFont(const TFont& font, int pixels, FontUse use, std::wstring_view shows = {});

// A font for showing `text` in the design `lf`: the designed font if it has
// every character, else the first of the designed face with a Cyrillic
// character set, the system's message face, "Microsoft Sans Serif" and
// "Tahoma" (each Cyrillic, then default) that has them all, at the designed
// size; the designed font when none has.
UniqueFont CreateFontShowing(const LOGFONTW& lf, std::wstring_view text);

// Whether `font` is a TrueType or OpenType face, not a bitmap or vector one.
bool IsOutlineFont(HFONT font);

struct NoFontData {};

// `Data` is what its user learns about each font (the canvas: text heights
// and glyph pixels); it is made with the font and goes with it.
template <class Data = NoFontData>
class FontCache {
 public:
  struct Entry {
    UniqueFont font;
    Data data{};
  };

  explicit FontCache(FontUse use) : use_(use) {}

  // `shows`: the text the font is for, when it matters (see CreateGdiFont).
  Entry& Get(const TFont& font, int pixels, const std::wstring& shows = {}) {
    auto key = std::make_tuple(font.Name, pixels, font.Style, shows);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      it = entries_.emplace(std::move(key), Entry{}).first;
      it->second.font.reset(CreateGdiFont(font, pixels, use_, shows));
    }
    return it->second;
  }

 private:
  FontUse use_;
  std::map<std::tuple<std::string, int, TFontStyles, std::wstring>, Entry> entries_;
};

}  // namespace bq::win32
