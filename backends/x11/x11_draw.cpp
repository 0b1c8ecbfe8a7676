// Fills and lines go through one GC, text through Xft on the same pixmap,
// pictures through XPutImage of the pixels as they are when the visual is
// the usual 24-bit TrueColor (one copy, no conversion), else converted.
#include "backends/x11/x11_draw.h"

#include <X11/Xutil.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "backends/x11/x11_state.h"
#include "canvas/face_answers.h"

namespace bq::x11 {

namespace {

// The position of the mask's lowest set bit: 0xff00 gives 8. The test of mask itself ends the loop
// for an empty mask, which gives 0.
int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return shift;
}

// The number of set bits, which for a colour mask is the channel's width: 0xf800 gives 5.
int BitsOf(unsigned long mask) {
  int bits = 0;
  for (; mask; mask >>= 1) bits += mask & 1;
  return bits;
}

// What Xft adds to every question on this screen, as fontconfig writes a name.
std::string XftDefaults(const State& state) {
  // The pattern starts empty, so the name written out holds nothing but what Xft filled in.
  // FcNameUnparse hands over a malloc'ed string, hence the free.
  std::string text;
  if (FcPattern* pattern = FcPatternCreate()) {
    XftDefaultSubstitute(state.display, state.screen, pattern);
    if (FcChar8* name = FcNameUnparse(pattern)) {
      text = reinterpret_cast<const char*>(name);
      std::free(name);
    }
    FcPatternDestroy(pattern);
  }
  return text;
}

}  // namespace

// --- faces

Faces::~Faces() {
  for (auto& [key, font] : open_) XftFontClose(state_.display, font);
}

Face Faces::Get(const std::string& family, TFontStyles style, int pixels) {
  // Only bold and italic reach the key, so styles that differ in other flags share one open font.
  const int styles = static_cast<int>(style & (fsBold | fsItalic));
  // The entry goes in as null before anything is opened. A face that fails stays null in the map,
  // and later calls return an empty Face without asking again.
  auto [it, added] = open_.try_emplace({family, styles, pixels}, nullptr);
  if (added) {
    // Xft's own settings for this screen (the X resources' Xft.*, the
    // density, the subpixel order) are part of the question: an answer
    // kept for other ones does not serve.
    if (defaults_.empty()) defaults_ = XftDefaults(state_);
    // The key of the kept answer holds everything the match depends on: family, style, pixel size
    // and Xft's settings. A change in one of them makes another request.
    const std::string request = "xft " + family + " " + std::to_string(styles) + " " +
                                std::to_string(pixels) + " " + defaults_;
    canvas::FaceAnswers& answers = canvas::FaceAnswers::Shared();
    // Xft takes a pattern over, also when it cannot open it.
    if (FcPattern* kept = answers.Find(request)) {
      // When the kept pattern no longer opens, it->second stays null, and that sends the request
      // on to fontconfig below.
      if (!(it->second = XftFontOpenPattern(state_.display, kept))) {
        FcPatternDestroy(kept);
        answers.Forget(request);  // its face is gone: fontconfig answers now
      }
    }
    if (!it->second && canvas::FontconfigReady()) {
      // The family as it stands, the weight and slant asked for, the size in
      // pixels: fontconfig's aliases and the user's settings choose the file.
      FcPattern* pattern = FcPatternCreate();
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
      FcPatternAddInteger(pattern, FC_WEIGHT,
                          (style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
      FcPatternAddInteger(pattern, FC_SLANT,
                          (style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
      FcPatternAddDouble(pattern, FC_PIXEL_SIZE, static_cast<double>(pixels));
      XftResult result{};
      FcPattern* match = XftFontMatch(state_.display, state_.screen, pattern, &result);
      FcPatternDestroy(pattern);
      if (match) {
        // Kept before the open, because a pattern that opens belongs to Xft from then on; only one
        // that fails is ours to destroy.
        answers.Keep(request, match);
        if (!(it->second = XftFontOpenPattern(state_.display, match))) FcPatternDestroy(match);
      }
    }
  }
  Face face;
  // Without a font the ascent and descent stay 0 and the Face tests false, which Width and Text
  // check before they use it.
  if ((face.font = it->second)) {
    face.ascent = face.font->ascent;
    face.descent = face.font->descent;
  }
  return face;
}

int Faces::Width(const Face& face, std::string_view text) const {
  if (!face || text.empty()) return 0;
  XGlyphInfo info{};
  XftTextExtentsUtf8(state_.display, face.font, reinterpret_cast<const FcChar8*>(text.data()),
                     static_cast<int>(text.size()), &info);
  // xOff is how far the pen moves, not the width of the ink, so trailing spaces count and text can
  // be measured for placing what follows it.
  return info.xOff;
}

// --- the surface

Surface::Surface(State& state, Window window, int width, int height)
    : state_(state), window_(window), width_(std::max(width, 1)), height_(std::max(height, 1)) {
  Display* d = state.display;
  // X refuses a pixmap with a zero side, hence the sizes raised to at least 1 above. Its contents
  // are undefined at first, so something must be painted before Show.
  back_ = XCreatePixmap(d, window, width_, height_, state.depth);
  gc_ = XCreateGC(d, back_, 0, nullptr);
  // Otherwise each XCopyArea in Show would bring back a NoExpose or GraphicsExpose event.
  XSetGraphicsExposures(d, gc_, False);
  xft_ = XftDrawCreate(d, back_, state.visual, state.colormap);
  const Visual* v = state.visual;
  shift_r_ = ShiftOf(v->red_mask), shift_g_ = ShiftOf(v->green_mask);
  shift_b_ = ShiftOf(v->blue_mask);
  // When the masks lie just as in 0x00RRGGBB, PixelFor returns its argument unchanged and Pixels
  // can send the caller's memory as it is.
  plain_rgb_ = v->red_mask == 0xff0000 && v->green_mask == 0xff00 && v->blue_mask == 0xff &&
               (state.depth == 24 || state.depth == 32);
}

Surface::~Surface() {
  Display* d = state_.display;
  for (auto& [rgb, color] : colors_) XftColorFree(d, state_.visual, state_.colormap, &color);
  if (image_) {
    image_->data = nullptr;  // never ours
    XDestroyImage(image_);
  }
  // The Xft drawable goes before the pixmap it draws on.
  if (xft_) XftDrawDestroy(xft_);
  if (gc_) XFreeGC(d, gc_);
  if (back_) XFreePixmap(d, back_);
}

// On a visual that is not plain, each channel keeps its top bits and moves to its mask. With a red
// mask of 0xf800 (5 bits, shift 11), red 0x80 becomes 0x80 >> 3 = 16, and 16 << 11 = 0x8000.
unsigned long Surface::PixelFor(Rgb rgb) const {
  if (plain_rgb_) return rgb;
  const Visual* v = state_.visual;
  const auto part = [](unsigned value, unsigned long mask, int shift) {
    const int bits = BitsOf(mask);
    return (static_cast<unsigned long>(value >> (8 - std::min(bits, 8))) << shift) & mask;
  };
  return part((rgb >> 16) & 0xff, v->red_mask, shift_r_) |
         part((rgb >> 8) & 0xff, v->green_mask, shift_g_) | part(rgb & 0xff, v->blue_mask, shift_b_);
}

// Each colour is allocated once and freed with the surface. The reference stays good while others
// are added, since a map does not move its entries.
const XftColor& Surface::ColorFor(Rgb rgb) {
  auto [it, added] = colors_.try_emplace(rgb);
  if (added) {
    XRenderColor value{};
    // XRender channels have 16 bits. Multiplying by 0x101 repeats the byte, so 0xCC becomes 0xCCCC
    // and 0xff reaches the full 0xffff.
    value.red = static_cast<unsigned short>(((rgb >> 16) & 0xff) * 0x101);
    value.green = static_cast<unsigned short>(((rgb >> 8) & 0xff) * 0x101);
    value.blue = static_cast<unsigned short>((rgb & 0xff) * 0x101);
    value.alpha = 0xffff;
    XftColorAllocValue(state_.display, state_.visual, state_.colormap, &value, &it->second);
  }
  return it->second;
}

// The GC and the Xft drawable each have a clip of their own; both must be set, or text and shapes
// would be cut differently. A negative size becomes 0, which lets nothing through.
void Surface::Clip(const TRect& r) {
  XRectangle rect{static_cast<short>(r.Left), static_cast<short>(r.Top),
                  static_cast<unsigned short>(std::max(r.Width(), 0)),
                  static_cast<unsigned short>(std::max(r.Height(), 0))};
  XSetClipRectangles(state_.display, gc_, 0, 0, &rect, 1, Unsorted);
  XftDrawSetClipRectangles(xft_, 0, 0, &rect, 1);
}

void Surface::NoClip() {
  XSetClipMask(state_.display, gc_, None);
  XftDrawSetClip(xft_, nullptr);
}

void Surface::Fill(const TRect& r, Rgb rgb) {
  // Xlib takes the sizes as unsigned, so a negative one would turn into a huge rectangle.
  if (r.Width() <= 0 || r.Height() <= 0) return;
  XSetForeground(state_.display, gc_, PixelFor(rgb));
  XFillRectangle(state_.display, back_, gc_, r.Left, r.Top, r.Width(), r.Height());
}

void Surface::Frame(const TRect& r, Rgb rgb) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  XSetForeground(state_.display, gc_, PixelFor(rgb));
  // Set on each call, because the GC is shared and Line may have left a wide pen. Width 0 is X's
  // thin one-pixel line.
  XSetLineAttributes(state_.display, gc_, 0, LineSolid, CapButt, JoinMiter);
  // XDrawRectangle touches one pixel more than the size it is given. For r from 10 to 20 the width
  // passed is 9, and the outline covers 10 to 19.
  XDrawRectangle(state_.display, back_, gc_, r.Left, r.Top, r.Width() - 1, r.Height() - 1);
}

void Surface::DottedFrame(const TRect& r, Rgb rgb) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  static const char kDots[] = {1, 1};
  XSetForeground(state_.display, gc_, PixelFor(rgb));
  // On-off dashes draw only the dots; what was painted before shows in the gaps.
  XSetLineAttributes(state_.display, gc_, 0, LineOnOffDash, CapButt, JoinMiter);
  XSetDashes(state_.display, gc_, 0, kDots, 2);
  XDrawRectangle(state_.display, back_, gc_, r.Left, r.Top, r.Width() - 1, r.Height() - 1);
  XSetLineAttributes(state_.display, gc_, 0, LineSolid, CapButt, JoinMiter);
}

void Surface::Line(int x0, int y0, int x1, int y1, Rgb rgb, int width) {
  XSetForeground(state_.display, gc_, PixelFor(rgb));
  // Thick lines get round ends, which reach half the width beyond both end points.
  XSetLineAttributes(state_.display, gc_, width <= 1 ? 0 : width, LineSolid,
                     width <= 1 ? CapButt : CapRound, JoinRound);
  XDrawLine(state_.display, back_, gc_, x0, y0, x1, y1);
}

// Both arcs get diameter - 1, as the outline covers one pixel more: a diameter of 32 at x = 0
// touches columns 0 to 31. Angles are in 64ths of a degree.
void Surface::Disc(int x, int y, int diameter, Rgb rgb) {
  XSetForeground(state_.display, gc_, PixelFor(rgb));
  XSetLineAttributes(state_.display, gc_, 0, LineSolid, CapButt, JoinMiter);
  // The outline too: the fill alone leaves the rim's pixels out.
  XDrawArc(state_.display, back_, gc_, x, y, diameter - 1, diameter - 1, 0, 360 * 64);
  XFillArc(state_.display, back_, gc_, x, y, diameter - 1, diameter - 1, 0, 360 * 64);
}

void Surface::Text(const Face& face, int x, int baseline, std::string_view text, Rgb rgb) {
  if (!face || text.empty()) return;
  XftDrawStringUtf8(xft_, &ColorFor(rgb), face.font, x, baseline,
                    reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()));
}

void Surface::Pixels(int x, int y, int width, int height, const Rgb* pixels, int stride) {
  if (width <= 0 || height <= 0 || !pixels) return;
  Display* d = state_.display;
  if (!image_) {
    // Only a header, made once for the visual's format; its size and data are filled in for each
    // call below.
    image_ = XCreateImage(d, state_.visual, state_.depth, ZPixmap, 0, nullptr, 1, 1, 32, 0);
    if (!image_) return;
  }
  std::vector<std::uint32_t> converted;
  const std::uint32_t* data = pixels;
  // A server may pack 24-bit pixels into three bytes, so the masks alone do not prove that our
  // 32-bit words fit.
  if (!plain_rgb_ || image_->bits_per_pixel != 32) {
    // An unusual visual: each pixel put by Xlib, in the visual's own layout.
    XImage* one = XCreateImage(d, state_.visual, state_.depth, ZPixmap, 0, nullptr, width, height,
                               32, 0);
    if (!one) return;
    std::vector<char> bytes(static_cast<std::size_t>(one->bytes_per_line) * height);
    one->data = bytes.data();
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        XPutPixel(one, col, row, PixelFor(pixels[static_cast<std::size_t>(row) * stride + col]));
      }
    }
    XPutImage(d, back_, gc_, one, 0, 0, x, y, width, height);
    // The vector owns the bytes; XDestroyImage would free them as well if the pointer were left
    // in.
    one->data = nullptr;
    XDestroyImage(one);
    return;
  }
  // The image is described as wide as a whole source row, while only `width` columns are sent.
  // With a stride of 100 and a width of 40, rows start 400 bytes apart and 40 pixels of each go
  // out.
  image_->width = stride;
  image_->height = height;
  image_->bytes_per_line = stride * 4;
  // The pixels are the machine's own 32-bit words; Xlib swaps them for a
  // server of the other byte order.
  const std::uint32_t probe = 1;
  image_->byte_order = *reinterpret_cast<const unsigned char*>(&probe) ? LSBFirst : MSBFirst;
  image_->data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(data));
  XPutImage(d, back_, gc_, image_, 0, 0, x, y, width, height);
  // XPutImage has taken the pixels by the time it returns, so the caller's memory is not referred
  // to after this call.
  image_->data = nullptr;
}

void Surface::Show(const TRect& r) {
  const int left = std::max(r.Left, 0), top = std::max(r.Top, 0);
  const int right = std::min(r.Right, width_), bottom = std::min(r.Bottom, height_);
  if (right <= left || bottom <= top) return;
  // The copy uses the same GC, and a clip left from painting would crop it. Callers have to Clip
  // again afterwards.
  NoClip();
  XCopyArea(state_.display, back_, window_, gc_, left, top, right - left, bottom - top, left, top);
}

}  // namespace bq::x11
