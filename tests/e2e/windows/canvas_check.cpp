// The GDI canvas against one GDI call per primitive (bench/windows/gdi_calls_canvas.h),
// pixel for pixel, inside Wine: the canvas writes dots and glyphs into the DIB
// section itself, and must set exactly the pixels GDI would. Covers every byte
// as a character in every font size and style the drawing picks, pictures
// smaller than a character, the edges, the primitives GDI still draws, and
// direct writes that follow GDI drawing. Reports "mismatch ..." lines and a
// closing "checked N mismatches M"; exit code 0 when M is 0. With "faces" it
// checks the canvas's fonts instead (see Faces), with "cells" the cells and
// glyphs of a text in the ANSI code page (see Cells).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/win32/win32_api.h"
#include "backends/win32/win32_canvas.h"
#include "backends/win32/win32_fonts.h"
#include "backends/win32/win32_text.h"
#include "bench/windows/gdi_calls_canvas.h"
#include "challenge/drawing.h"
#include "challenge/random.h"

namespace {

using namespace bq;
using win32::GdiBitmap;
using win32::GdiCallsCanvas;
using win32::UniqueMemoryDc;

constexpr int kPpi = 96;

std::uint32_t g_clock = 1;
std::uint32_t Counter() { return g_clock += 0x9E3779B9u; }

std::vector<std::uint32_t> PixelsOf(const GdiBitmap& bitmap) {
  std::vector<std::uint32_t> out = win32::DibPixels(bitmap);
  for (auto& p : out) p &= 0x00FFFFFFu;  // the unused byte is nobody's business
  return out;
}

int g_checked = 0, g_mismatches = 0;

// Runs `draw` on a fresh canvas of each kind, on bitmaps of width x height,
// with the same clock readings, and compares the pictures. The canvases are
// kept across calls with the same size, as the window keeps its one canvas.
void Check(const std::string& name, int width, int height,
           const std::function<void(TCanvas&)>& draw) {
  struct Pair {
    int width, height;
    GdiBitmap ours, theirs;
    GdiCallsCanvas calls;
    Pair(int w, int h)
        : width(w), height(h), ours(w, h, kPpi), theirs(w, h, kPpi), calls(theirs, kPpi) {}
  };
  static std::vector<std::unique_ptr<Pair>> pairs;
  Pair* pair = nullptr;
  for (auto& p : pairs) {
    if (p->width == width && p->height == height) pair = p.get();
  }
  if (!pair) {
    pairs.push_back(std::make_unique<Pair>(width, height));
    pair = pairs.back().get();
  }
  const std::uint32_t seed = g_clock;
  draw(pair->ours.Canvas());
  g_clock = seed;
  draw(pair->calls);
  ++g_checked;
  const auto a = PixelsOf(pair->ours), b = PixelsOf(pair->theirs);
  if (a.empty() || a.size() != b.size()) {
    ++g_mismatches;
    std::printf("mismatch %s: no picture\n", name.c_str());
    return;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      ++g_mismatches;
      std::printf("mismatch %s: at %d,%d canvas %06x gdi %06x\n", name.c_str(),
                  static_cast<int>(i % width), static_cast<int>(i / width), a[i], b[i]);
      return;
    }
  }
}

void Drawing(const std::string& name, int width, int height, const std::string& text) {
  Check(name, width, height, [&](TCanvas& c) {
    challenge::DrawChallengeImage(c, text, width, height, TextEncoding::Ansi);
  });
}

// The characters the faces check draws: printable ASCII, and under a
// one-byte code page its upper half too.
std::vector<std::string> FaceCheckCharacters() {
  std::vector<std::string> out;
  for (int c = 0x21; c < 0x7F; ++c) out.emplace_back(1, static_cast<char>(c));
  CPINFO info{};
  if (::GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1) {
    for (int c = 0xA1; c < 0x100; ++c) out.emplace_back(1, static_cast<char>(c));
  }
  return out;
}

// faces: every font the drawing picks (each size and style, at 96, 144 and
// 192 ppi) must be an outline face, and each character's cell, as the canvas
// measures it, must be as high as the size asked for, with the ink the canvas
// draws inside it: a stretched bitmap face fails all three. Reports "face NAME" once per face,
// "bitmap ..." and "outside
// ..." lines, and "faces N bitmap B outside M"; exit code 0 when both are 0.
int Faces() {
  const std::vector<std::string> characters = FaceCheckCharacters();
  UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  std::vector<std::wstring> named;
  int fonts = 0, bitmap = 0, outside = 0;
  for (int ppi : {96, 144, 192}) {
    for (int size = challenge::kMinFontSize;
         size < challenge::kMinFontSize + challenge::kFontSizeRange; ++size) {
      for (TFontStyles style : {TFontStyles{0}, TFontStyles{fsBold}, fsBold | fsItalic}) {
        TFont font;
        font.Size = size;
        font.Style = style;
        ++fonts;
        win32::UniqueFont created(
            win32::CreateGdiFont(font, PointsToPixels(size, ppi), win32::FontUse::Canvas));
        wchar_t face[LF_FACESIZE] = {};
        {
          win32::SelectScope select(dc.get(), created.get());
          ::GetTextFaceW(dc.get(), LF_FACESIZE, face);
        }
        if (std::find(named.begin(), named.end(), face) == named.end()) {
          named.emplace_back(face);
          std::printf("face %ls\n", face);
        }
        if (!win32::IsOutlineFont(created.get())) {
          ++bitmap;
          std::printf("bitmap %ls at %d pt, %d ppi, style %u\n", face, size, ppi, style);
        }
        // Room all round for what leans or hangs out of the cell.
        const int pad = PointsToPixels(size, ppi);
        GdiBitmap picture(pad * 3, pad * 3, ppi);
        TCanvas& c = picture.Canvas();
        c.Font = font;
        c.Font.Color = clBlack;
        for (const std::string& ch : characters) {
          c.Brush.Color = clWhite;
          c.Brush.Style = TBrushStyle::bsSolid;
          c.FillRect(c.ClipRect());
          c.Brush.Style = TBrushStyle::bsClear;
          const int cell = c.TextHeight(ch);
          c.TextOut(pad, pad, ch);
          const auto pixels = PixelsOf(picture);
          int top = -1, bottom = -1;
          for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
              if (pixels[static_cast<std::size_t>(y) * picture.Width() + x] != 0x00FFFFFFu) {
                if (top < 0) top = y;
                bottom = y;
                break;
              }
            }
          }
          // The cell holds the whole character height asked for (a bitmap
          // face snaps to its own sizes), and the ink stays inside it.
          const int asked = PointsToPixels(size, ppi);
          if (cell < asked || (top >= 0 && (top < pad || bottom >= pad + cell))) {
            if (++outside > 20) continue;  // enough to see what went wrong
            std::printf(
                "outside %ls at %d pt, %d ppi, style %u: byte %02x ink rows %d..%d of %d, "
                "asked %d\n",
                face, size, ppi, style, static_cast<unsigned char>(ch[0]), top - pad, bottom - pad,
                cell, asked);
          }
        }
      }
    }
  }
  std::printf("faces %d bitmap %d outside %d\n", fonts, bitmap, outside);
  return bitmap || outside ? 1 : 0;
}

// Records the texts the drawing hands to the canvas.
class CellLog : public TCanvas {
 public:
  TRect ClipRect() const override { return {0, 0, 280, 104}; }
  int PixelsPerInch() const override { return kPpi; }
  void FillRect(const TRect&) override {}
  void SetPixel(int, int, TColor) override {}
  int TextHeight(std::string_view) override { return 30; }
  void TextOut(int, int, std::string_view text) override { cells.emplace_back(text); }
  void LineTo(int x, int y) override { PenPos = {x, y}; }
  std::vector<std::string> cells;
};

std::vector<std::uint32_t> Drawn(int width, int height,
                                 const std::function<void(GdiBitmap&)>& draw) {
  GdiBitmap bitmap(width, height, kPpi);
  draw(bitmap);
  return PixelsOf(bitmap);
}

// cells HEX [BYTES]: HEX is UTF-8 text, put into the ANSI code page; BYTES,
// raw bytes in hex, are appended as they are (sequences that are no
// character). The drawing must hand the canvas one cell per character of
// the text and one per byte of BYTES, and each character's cell must show
// that character's glyph, as TextOutW draws it. Reports "cell ..." lines and
// "cells N glyphs M of K".
int Cells(int argc, char** argv) {
  const auto unhex = [](const char* hex) {
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2) {
      unsigned v = 0;
      std::sscanf(p, "%2x", &v);
      out += static_cast<char>(v);
    }
    return out;
  };
  const std::wstring wide = win32::WideFromUtf8(unhex(argc > 2 ? argv[2] : ""));
  const std::string ansi = win32::AnsiFromWide(wide) + unhex(argc > 3 ? argv[3] : "");
  CellLog log;
  challenge::DrawChallengeImage(log, ansi, 280, 104, win32::SystemTextEncoding());
  int same = 0;
  TFont font;
  font.Size = 24;
  font.Color = clBlack;
  const int checked = static_cast<int>(std::min(wide.size(), log.cells.size()));
  for (int i = 0; i < checked; ++i) {
    const auto ours = Drawn(80, 80, [&](GdiBitmap& b) {
      TCanvas& c = b.Canvas();
      c.Font = font;
      c.Brush.Style = TBrushStyle::bsClear;
      c.TextOut(20, 20, log.cells[i]);
    });
    const auto gdi = Drawn(80, 80, [&](GdiBitmap& b) {
      win32::UniqueFont f(
          win32::CreateGdiFont(font, PointsToPixels(font.Size, kPpi), win32::FontUse::Canvas));
      win32::SelectScope select(b.Dc(), f.get());
      ::SetBkMode(b.Dc(), TRANSPARENT);
      ::SetTextColor(b.Dc(), 0);
      ::TextOutW(b.Dc(), 20, 20, &wide[i], 1);
      ::GdiFlush();
      ::SelectObject(b.Dc(), ::GetStockObject(SYSTEM_FONT));
    });
    const bool match = ours == gdi;
    same += match;
    std::printf("cell %d bytes %u %s\n", i, static_cast<unsigned>(log.cells[i].size()),
                match ? "same" : "different");
  }
  std::printf("cells %u glyphs %d of %d\n", static_cast<unsigned>(log.cells.size()), same, checked);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "faces") return Faces();
  if (argc > 1 && std::string(argv[1]) == "cells") return Cells(argc, argv);
  rng::SetClock(Counter);

  // The window's picture: many clock readings, so every size and style turns up.
  for (int i = 0; i < 150; ++i) Drawing("2+9= #" + std::to_string(i), 280, 104, "2+9=");

  // Every byte as a character: 17 a drawing fit on the picture, some at its right edge.
  for (int first = 1; first < 256; first += 17) {
    std::string text;
    for (int c = first; c < first + 17 && c < 256; ++c) text += static_cast<char>(c);
    for (int round = 0; round < 12; ++round) {
      Drawing("bytes from " + std::to_string(first) + " #" + std::to_string(round), 280, 104, text);
    }
  }

  // Pictures lower or narrower than a character cell, and a single pixel.
  for (auto [w, h] : {std::pair{280, 20}, {280, 1}, {30, 104}, {1, 1}, {17, 9}}) {
    for (int round = 0; round < 8; ++round) {
      Drawing(std::to_string(w) + "x" + std::to_string(h) + " #" + std::to_string(round), w, h,
              "WMgjq@%8");
    }
  }

  // Cells that start at or past the right edge: an italic glyph leans back
  // into the picture (a bold italic "J" at 28 points from x = 285 reaches
  // column 279), and GDI paints what it reaches. Every byte, in every size
  // and style the drawing picks, from a few starting points past the edge.
  for (int size = 20; size <= 29; ++size) {
    for (TFontStyles style : {0u, unsigned(fsBold), unsigned(fsBold | fsItalic)}) {
      // From an em past the edge on, nothing reaches back (GDI is not asked).
      for (int x : {280, 281, 285, 292, 280 + PointsToPixels(size, kPpi) - 1,
                    280 + PointsToPixels(size, kPpi)}) {
        Check("past the edge " + std::to_string(size) + "pt style " + std::to_string(style) +
                  " x " + std::to_string(x),
              280, 104, [&](TCanvas& c) {
                c.Brush.Color = clWhite;
                c.Brush.Style = TBrushStyle::bsSolid;
                c.FillRect(c.ClipRect());
                c.Brush.Style = TBrushStyle::bsClear;
                c.Font.Size = size;
                c.Font.Style = style;
                c.Font.Color = RGB(0, 90, 40);
                for (int ch = 1; ch < 256; ++ch) c.TextOut(x, 20, std::string(1, char(ch)));
              });
      }
    }
  }

  // Primitives the drawing does not use this way: an opaque brush, a text of
  // more than one byte, heights of several texts, dots outside the picture,
  // and dots straight after GDI drawing.
  Check("primitives", 120, 60, [](TCanvas& c) {
    c.Brush.Color = clWhite;
    c.Brush.Style = TBrushStyle::bsSolid;
    c.FillRect(c.ClipRect());
    c.Font.Size = 24;
    c.Font.Style = fsBold | fsItalic;
    c.Font.Color = RGB(10, 200, 30);
    c.Brush.Color = RGB(200, 100, 50);
    c.TextOut(4, 2, "A");  // opaque: the cell's ground too
    c.Brush.Style = TBrushStyle::bsClear;
    c.TextOut(40, 10, "Qy");
    c.TextOut(-9, 30, "W");
    c.TextOut(110, -12, "g");
    const int heights = c.TextHeight("") + 3 * c.TextHeight("x") + 7 * c.TextHeight("xyz");
    c.SetPixel(heights % 120, 5, RGB(1, 2, 3));
    for (int x : {-1, 0, 119, 120, 100000}) c.SetPixel(x, 59, RGB(250, 0, 250));
    c.SetPixel(3, -1, clBlack);
    c.SetPixel(3, 60, clBlack);
    c.Pen.Color = RGB(0, 0, 255);
    c.MoveTo(0, 0);
    c.LineTo(120, 60);
    c.SetPixel(60, 30, RGB(255, 255, 0));  // on the line GDI has just drawn
    c.Brush.Color = RGB(0, 128, 0);
    c.Brush.Style = TBrushStyle::bsSolid;
    c.FillRect({50, 20, 70, 40});
    c.SetPixel(55, 25, RGB(9, 9, 9));
    c.Brush.Style = TBrushStyle::bsClear;
    c.Font.Color = clBtnFace;  // a system colour
    c.TextOut(80, 30, "5");
  });

  std::printf("checked %d mismatches %d\n", g_checked, g_mismatches);
  return g_mismatches ? 1 : 0;
}
