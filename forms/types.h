// Plain value types shared by the widget layer, the canvas and the form:
// colours, points, rectangles, fonts and the opaque window handle. No OS types.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace bq {

// 0x00BBGGRR: red in the low byte. Values with the top bit set name a system
// colour that the backend resolves.
using TColor = std::uint32_t;

constexpr TColor RGB(unsigned r, unsigned g, unsigned b) {
  return TColor(r & 0xFF) | TColor(g & 0xFF) << 8 | TColor(b & 0xFF) << 16;
}
constexpr unsigned GetRValue(TColor c) { return c & 0xFF; }
constexpr unsigned GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr unsigned GetBValue(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor clBlack = 0x00000000;
constexpr TColor clWhite = 0x00FFFFFF;

// A system colour is the top bit and the classic Windows colour index.
constexpr TColor clSystemColor = 0x80000000;
constexpr TColor clWindow = clSystemColor | 5;         // an edit's background
constexpr TColor clWindowText = clSystemColor | 8;     // the window-text colour
constexpr TColor clBtnFace = clSystemColor | 15;       // the button-face colour
constexpr TColor clBtnShadow = clSystemColor | 16;     // the dark side of a 3-D edge
constexpr TColor clBtnHighlight = clSystemColor | 20;  // the lit side of a 3-D edge
constexpr bool IsSystemColor(TColor c) { return (c & clSystemColor) != 0; }

// The classic values of the system colours, for the backends that have no
// system to ask (the memory canvas, FLTK); the Win32 backend asks Windows.
struct SystemColorValue {
  TColor color;
  TColor classic;
};
constexpr SystemColorValue kClassicSystemColors[] = {
    {clWindow, RGB(255, 255, 255)},       {clWindowText, RGB(0, 0, 0)},
    {clBtnFace, RGB(192, 192, 192)},      {clBtnShadow, RGB(128, 128, 128)},
    {clBtnHighlight, RGB(255, 255, 255)},
};

// `c` itself, or for a system colour its classic value; a system colour the
// table does not name is taken as the button face.
constexpr TColor ClassicColor(TColor c) {
  if (!IsSystemColor(c)) return c;
  for (const SystemColorValue& v : kClassicSystemColors) {
    if (v.color == c) return v.classic;
  }
  return ClassicColor(clBtnFace);
}

// As a pixel of a 32-bit bitmap (a DIB section, an X11 TrueColor image): 0x00RRGGBB.
constexpr std::uint32_t PixelOf(TColor rgb) {
  return GetRValue(rgb) << 16 | GetGValue(rgb) << 8 | GetBValue(rgb);
}

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect& a, const TRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
  }
};

// The pixels two rectangles share (0 when they do not meet), in 64 bits: a
// rectangle may be as large as the whole coordinate range.
inline long long OverlapArea(const TRect& a, const TRect& b) {
  const long long w = static_cast<long long>(a.Right < b.Right ? a.Right : b.Right) -
                      (a.Left > b.Left ? a.Left : b.Left);
  const long long h = static_cast<long long>(a.Bottom < b.Bottom ? a.Bottom : b.Bottom) -
                      (a.Top > b.Top ? a.Top : b.Top);
  return w > 0 && h > 0 ? w * h : 0;
}

// One monitor of the desktop the program runs on, in screen pixels.
struct TMonitor {
  TRect Bounds;
  TRect WorkArea;  // less what task bars and panels reserve
  bool Primary = false;
};

enum TFontStyle : unsigned { fsBold = 1u << 0, fsItalic = 1u << 1 };
using TFontStyles = unsigned;

struct TFont {
  std::string Name = "MS Sans Serif";  // the face, UTF-8
  int Size = 8;                        // points
  TColor Color = clWindowText;
  TFontStyles Style = 0;
};

// Points to pixels for a screen of `ppi` pixels per inch, rounded to nearest.
constexpr int PointsToPixels(int points, int ppi) { return (points * ppi * 2 + 72) / 144; }

// A top-level window of the desktop, as the platform names it. 0 is "none".
using WindowHandle = std::uintptr_t;

// How the system's 8-bit strings (arguments, the challenge, the answer file)
// are encoded, as far as cutting them into characters goes.
struct TextEncoding {
  enum class Kind : std::uint8_t {
    SingleByte,  // one byte, one character (a one-byte Windows ANSI code page)
    Utf8,        // one character per UTF-8 sequence; a stray byte is a character of its own
    DoubleByte,  // a lead byte and a trail byte are one character (Windows code
                 // pages 932, 936, 949, 950); any other byte is one of its own
  };
  // Flags of `bytes`, for DoubleByte.
  static constexpr std::uint8_t kLead = 1, kTrail = 2;

  Kind kind = Kind::SingleByte;
  // DoubleByte: which byte values may lead and which may trail, from the
  // code page's own tables.
  std::array<std::uint8_t, 256> bytes{};

  static const TextEncoding Ansi;  // single-byte
  static const TextEncoding Utf8;

  friend bool operator==(const TextEncoding& a, const TextEncoding& b) {
    return a.kind == b.kind && a.bytes == b.bytes;
  }
  friend bool operator!=(const TextEncoding& a, const TextEncoding& b) { return !(a == b); }
};
inline const TextEncoding TextEncoding::Ansi{};
inline const TextEncoding TextEncoding::Utf8{TextEncoding::Kind::Utf8, {}};

}  // namespace bq
