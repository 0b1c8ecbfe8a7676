// The speed button's behaviour, the same on every backend: which look it
// shows for the pointer and the left button, what counts as a click, and the
// pixels of its face. Backends report the pointer and paint the face.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "forms/forms.h"

namespace bq {

// Pointer and button reports become a hover/held pair stored here, from which Edge() derives the
// look that Face() paints. The pair is saved before the comparison, so it stays current even when
// no repaint is asked for.
void TSpeedButton::SetLook(bool hover, bool held) {
  const TButtonEdge before = Edge();
  hover_ = hover;
  held_ = held;
  // Dragging off a held button and letting go outside goes from held to not held with no edge
  // either way, so nothing is repainted.
  if (Edge() == before) return;
  TForm* form = OwnerForm();
  if (form && form->Peer()) form->Peer()->Invalidate(*this);
}

void TSpeedButton::MouseEnterEvent() { SetLook(true, held_); }

void TSpeedButton::MouseLeaveEvent() {
  if (!held_) SetLook(false, false);
}

void TSpeedButton::MouseMoveEvent(bool inside) { SetLook(inside, held_); }

void TSpeedButton::PressEvent(TMouseButton button) {
  // Hover is set too, so a press with no enter report before it still sinks the button.
  if (button == TMouseButton::mbLeft) SetLook(true, true);
}

bool TSpeedButton::ReleaseEvent(bool inside) {
  // Without a left press still held, as after a lost capture, a release is no click.
  if (!held_) return false;
  SetLook(inside, false);
  return inside;
}

// Hover is kept, so a sunken button turns raised.
void TSpeedButton::CaptureLostEvent() { SetLook(hover_, false); }

void TSpeedButton::ClickEvent() {
  if (OnClick && Application) Application->Guard(OnClick);
}

TButtonEdge TSpeedButton::Edge() const {
  // Held with the pointer outside falls through to None, not Raised.
  if (held_ && hover_) return TButtonEdge::Sunken;
  return hover_ ? TButtonEdge::Raised : TButtonEdge::None;
}

TRect TSpeedButton::FocusRect() const {
  // Inside the one-pixel edge with a pixel between, at 96 ppi; more with the density.
  const TForm* form = OwnerForm();
  const int ppi = form ? form->PixelsPerInch() : 96;
  const int inset = std::max(2, (2 * ppi + 48) / 96);
  return {inset, inset, std::max(inset, Width() - inset), std::max(inset, Height() - inset)};
}

std::vector<std::uint32_t> TSpeedButton::Face(std::uint32_t (*resolve)(TColor)) const {
  // A negative size would become a huge count in the cast below; clamped, it gives an empty face.
  const int w = std::max(Width(), 0), h = std::max(Height(), 0);
  const std::uint32_t face = resolve(Parent() ? Parent()->Color : clBtnFace);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h, face);
  auto put = [&](int x, int y, std::uint32_t pixel) {
    if (x >= 0 && y >= 0 && x < w && y < h) out[static_cast<std::size_t>(y) * w + x] = pixel;
  };
  const TButtonEdge edge = Edge();
  if (edge != TButtonEdge::None) {
    const std::uint32_t light = resolve(clBtnHighlight), dark = resolve(clBtnShadow);
    const bool raised = edge == TButtonEdge::Raised;
    const std::uint32_t top_left = raised ? light : dark, bottom_right = raised ? dark : light;
    for (int x = 0; x < w; ++x) put(x, 0, top_left), put(x, h - 1, bottom_right);
    // Drawn second, the columns win the shared corners: bottom-left takes top_left, top-right
    // takes bottom_right.
    for (int y = 0; y < h; ++y) put(0, y, top_left), put(w - 1, y, bottom_right);
  }
  if (Glyph && Glyph->pixels && Glyph->width > 0 && Glyph->height > 0) {
    const Picture& g = *Glyph;
    // The glyph's ground, named by its bottom-left pixel, shows the face.
    const std::uint32_t ground =
        g.pixels[static_cast<std::size_t>(g.height - 1) * g.width] & 0xFFFFFF;
    const int shift = edge == TButtonEdge::Sunken ? 1 : 0;
    // Width 23 with a 16-pixel glyph gives left 3, or 4 when sunken. A glyph wider than the button
    // starts negative and put() clips it.
    const int left = (w - g.width) / 2 + shift, top = (h - g.height) / 2 + shift;
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        const std::uint32_t p = g.pixels[static_cast<std::size_t>(y) * g.width + x] & 0xFFFFFF;
        if (p != ground) put(left + x, top + y, p);
      }
    }
  }
  return out;
}

}  // namespace bq
