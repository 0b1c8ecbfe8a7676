// Monochrome glyphs for the memory canvas: the canvas font ("MS Sans Serif",
// which fontconfig resolves to a real face per style) rendered by FreeType
// without anti-aliasing, so every glyph pixel is exactly the font colour.
// Cell metrics follow the GDI rule, so both programs place characters alike.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "forms/types.h"

namespace bq::canvas {

struct Glyph {
  int left = 0;  // from the pen position to the bitmap's left column
  int top = 0;   // from the baseline up to the bitmap's top row
  int width = 0;
  int rows = 0;
  int advance = 0;                 // pixels
  std::vector<std::uint8_t> bits;  // width * rows, 1 = ink
};

struct CellMetrics {
  int ascent = 0;   // round(usWinAscent * px / unitsPerEm)
  int descent = 0;  // round(usWinDescent * px / unitsPerEm)
  int Height() const { return ascent + descent; }
};

// One per process (see Shared()); faces are looked up and opened on first use.
class GlyphCache {
 public:
  GlyphCache();
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  static GlyphCache& Shared();
  // fontconfig is released with the last cache unless this is called: a
  // process where a toolkit (Xft) also uses fontconfig must keep it, or the
  // release pulls the configuration away under the toolkit and aborts.
  static void KeepFontconfig();

  // Looks up and opens the faces of `family` for every style now, so that the
  // first drawing need not (a program calls it while it would idle anyway).
  void Prepare(const std::string& family);

  // `family` as the canvas names it; `pixels` is the em height.
  CellMetrics Metrics(const std::string& family, TFontStyles style, int pixels);
  // nullptr when no face could be found at all.
  const Glyph* Get(const std::string& family, TFontStyles style, int pixels,
                   std::uint32_t codepoint);
  // The file that serves `family` in `style` (for tests and diagnostics); empty if none.
  std::string FacePath(const std::string& family, TFontStyles style);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Leaves fontconfig without the faces it lists for `families` (every style)
// that cannot be read (no read permission, a truncated file), so that the
// next best face serves them, for the canvas and for a toolkit sharing
// fontconfig alike. False when some family and style is left with no face
// that opens. Call before anything else asks fontconfig.
bool DropUnreadableFaces(const std::vector<std::string>& families);

}  // namespace bq::canvas
