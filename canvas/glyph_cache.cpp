// FreeType faces per (family, style), opened lazily: fontconfig's set-up costs
// milliseconds, and the first image waits for the window's first tick anyway.
#include "canvas/glyph_cache.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "canvas/face_answers.h"
#include "canvas/face_file.h"

namespace bq::canvas {

namespace {

constexpr std::size_t kMaxGlyphsPerFace = 4096;

struct FaceKey {
  std::string family;
  TFontStyles style;
  bool operator==(const FaceKey& o) const { return family == o.family && style == o.style; }
};

struct FaceKeyHash {
  std::size_t operator()(const FaceKey& k) const {
    return std::hash<std::string>()(k.family) * 31 + k.style;
  }
};

struct Face {
  FT_Face face = nullptr;
  std::string path;
  int size_pixels = -1;                             // what FT_Set_Pixel_Sizes was last told
  std::unordered_map<std::uint64_t, Glyph> glyphs;  // (pixels << 32) | codepoint
  std::unordered_map<int, CellMetrics> metrics;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

// How the canvas's question for a face is named among the kept answers.
std::string Request(const std::string& family, TFontStyles style) {
  return "canvas " + family + " " + std::to_string(style & (fsBold | fsItalic));
}

// fontconfig's own answer for a family and style (the caller owns it), or nullptr.
FcPattern* AskFontconfig(const std::string& family, TFontStyles style) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, (style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, (style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

constexpr TFontStyles kStyles[] = {0u, unsigned(fsBold), unsigned(fsItalic),
                                   unsigned(fsBold | fsItalic)};

// fontconfig's answer for a family and style: a file and a face index. With
// `kept`, the answer an earlier start kept serves first (*from_kept says it
// did), and a new one is kept; without, fontconfig is asked as it stands.
bool MatchFont(const std::string& family, TFontStyles style, std::string* path, int* index,
               bool kept = false, bool* from_kept = nullptr) {
  FaceAnswers& answers = FaceAnswers::Shared();
  FcPattern* match = kept ? answers.Find(Request(family, style)) : nullptr;
  if (from_kept) *from_kept = match != nullptr;
  if (!match) {
    if (kept && !FontconfigReady()) return false;
    match = AskFontconfig(family, style);
    // The canvas opens the file itself: the file and the face's index are
    // all it reads of an answer (a character set would be most of the
    // store, and of reading it at the next start).
    if (kept && match) {
      answers.Keep(Request(family, style), match, {FC_INDEX});
      // Every style of the family while fontconfig is at hand: the image
      // draws a few of them at random, and one not kept would have a later
      // start set fontconfig up for it.
      for (TFontStyles other : kStyles) {
        if (answers.Holds(Request(family, other))) continue;
        if (FcPattern* answer = AskFontconfig(family, other)) {
          answers.Keep(Request(family, other), answer, {FC_INDEX});
          FcPatternDestroy(answer);
        }
      }
    }
  }
  bool ok = false;
  if (match) {
    FcChar8* file = nullptr;
    int face_index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &face_index);
      *path = reinterpret_cast<const char*>(file);
      *index = face_index;
      ok = true;
    }
    FcPatternDestroy(match);
  }
  return ok;
}

int RoundDiv(long long num, long long den) {
  return static_cast<int>(num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den)));
}

// fontconfig's configuration is process-wide; it is released when the last
// cache goes, so that a leak checker sees a clean exit.
int g_live_caches = 0;
bool g_keep_fontconfig = false;

}  // namespace

struct GlyphCache::Impl {
  Impl() { ++g_live_caches; }
  FT_Library library = nullptr;
  bool library_failed = false;
  std::unordered_map<FaceKey, std::unique_ptr<Face>, FaceKeyHash> faces;

  ~Impl() {
    faces.clear();
    if (library) FT_Done_FreeType(library);
    if (--g_live_caches == 0 && !g_keep_fontconfig) FcFini();
  }

  Face* GetFace(const std::string& family, TFontStyles style) {
    style &= fsBold | fsItalic;
    FaceKey key{family, style};
    auto it = faces.find(key);
    // A family that found no face is remembered as such.
    if (it != faces.end()) return it->second->face ? it->second.get() : nullptr;
    auto face = std::make_unique<Face>();
    if (!library && !library_failed && FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      library_failed = true;
    }
    std::string path;
    int index = 0;
    bool from_kept = false;
    bool opened = library && MatchFont(family, style, &path, &index, true, &from_kept) &&
                  OpenFaceFile(library, path.c_str(), index, &face->face) == 0;
    if (!opened && from_kept) {
      // Kept from an earlier start and gone since: fontconfig answers now.
      FaceAnswers::Shared().Forget(Request(family, style));
      opened = MatchFont(family, style, &path, &index, true) &&
               OpenFaceFile(library, path.c_str(), index, &face->face) == 0;
    }
    if (opened) {
      face->path = path;
    } else {
      face->face = nullptr;
    }
    Face* raw = face.get();
    faces.emplace(std::move(key), std::move(face));
    return raw->face ? raw : nullptr;
  }

  static void SetSize(Face& f, int pixels) {
    if (f.size_pixels == pixels) return;
    FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixels));
    f.size_pixels = pixels;
  }
};

GlyphCache::GlyphCache() : impl_(std::make_unique<Impl>()) {}
GlyphCache::~GlyphCache() = default;

void GlyphCache::KeepFontconfig() { g_keep_fontconfig = true; }

GlyphCache& GlyphCache::Shared() {
  static GlyphCache cache;
  return cache;
}

void GlyphCache::Prepare(const std::string& family) {
  for (TFontStyles style : kStyles) {
    impl_->GetFace(family, style);
  }
}

CellMetrics GlyphCache::Metrics(const std::string& family, TFontStyles style, int pixels) {
  Face* f = impl_->GetFace(family, style);
  if (!f || pixels <= 0) return {};
  auto it = f->metrics.find(pixels);
  if (it != f->metrics.end()) return it->second;
  CellMetrics m;
  const FT_Face face = f->face;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const long long em = face->units_per_EM ? face->units_per_EM : 2048;
  if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
    // GDI's rule: each part rounded on its own from the Windows metrics.
    m.ascent = RoundDiv(static_cast<long long>(os2->usWinAscent) * pixels, em);
    m.descent = RoundDiv(static_cast<long long>(os2->usWinDescent) * pixels, em);
  } else {
    m.ascent = RoundDiv(static_cast<long long>(face->ascender) * pixels, em);
    m.descent = RoundDiv(-static_cast<long long>(face->descender) * pixels, em);
  }
  f->metrics.emplace(pixels, m);
  return m;
}

const Glyph* GlyphCache::Get(const std::string& family, TFontStyles style, int pixels,
                             std::uint32_t codepoint) {
  Face* f = impl_->GetFace(family, style);
  if (!f || pixels <= 0) return nullptr;
  const std::uint64_t key = (static_cast<std::uint64_t>(pixels) << 32) | codepoint;
  auto it = f->glyphs.find(key);
  if (it != f->glyphs.end()) return &it->second;

  // Bounded: a text of many distinct characters must not grow the cache without end.
  if (f->glyphs.size() >= kMaxGlyphsPerFace) f->glyphs.clear();
  Glyph g;
  Impl::SetSize(*f, pixels);
  const FT_UInt index = FT_Get_Char_Index(f->face, codepoint);  // 0: the missing-glyph box
  if (FT_Load_Glyph(f->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) ==
      0) {
    const FT_GlyphSlot slot = f->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.bits.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
    for (int y = 0; y < g.rows; ++y) {
      const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < g.width; ++x) {
        const bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                                             : row[x] >= 128;
        g.bits[static_cast<std::size_t>(y) * g.width + x] = ink ? 1 : 0;
      }
    }
  }
  return &f->glyphs.emplace(key, std::move(g)).first->second;
}

std::string GlyphCache::FacePath(const std::string& family, TFontStyles style) {
  Face* f = impl_->GetFace(family, style);
  return f ? f->path : std::string();
}

namespace {

// A file name as the text of a <glob> in fontconfig's XML.
std::string XmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The current configuration loaded again with `files` rejected, and made
// current; false when it could not be.
bool RejectFaceFiles(const std::vector<std::string>& files) {
  FcConfig* config = FcInitLoadConfig();
  if (!config) return false;
  std::string xml = "<fontconfig><selectfont><rejectfont>";
  for (const std::string& file : files) xml += "<glob>" + XmlText(file) + "</glob>";
  xml += "</rejectfont></selectfont></fontconfig>";
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                      FcFalse) ||
      !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
    FcConfigDestroy(config);
    return false;
  }
  return true;
}

}  // namespace

bool DropUnreadableFaces(const std::vector<std::string>& families) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  std::vector<std::string> rejected;
  // The families share their files (the designed face and "sans" are both
  // DejaVu Sans here): each face file is read once, on fontconfig's thread,
  // which the first paint waits for.
  std::set<std::pair<std::string, int>> readable;
  bool usable = false;
  // Each round rejects what the last one found; the next best face of a
  // family may be unreadable too. Bounded: a folder of broken copies must
  // not make the start-up reload the configuration without end.
  for (int round = 0; round < 8 && !usable; ++round) {
    std::vector<std::string> unreadable;
    bool matched_all = true;
    for (const std::string& family : families) {
      for (TFontStyles style : kStyles) {
        std::string path;
        int index = 0;
        if (!MatchFont(family, style, &path, &index)) {
          matched_all = false;
          continue;
        }
        if (readable.count({path, index})) continue;
        FT_Face face = nullptr;
        if (OpenFaceFile(library, path.c_str(), index, &face) == 0) {
          FT_Done_Face(face);
          readable.insert({path, index});
        } else if (std::find(unreadable.begin(), unreadable.end(), path) == unreadable.end()) {
          unreadable.push_back(path);
        }
      }
    }
    if (unreadable.empty()) {
      usable = matched_all;
      break;
    }
    rejected.insert(rejected.end(), unreadable.begin(), unreadable.end());
    for (const std::string& file : unreadable) FaceAnswers::Shared().StampSetAside(file);
    if (!RejectFaceFiles(rejected)) break;
  }
  FT_Done_FreeType(library);
  return usable;
}

}  // namespace bq::canvas
