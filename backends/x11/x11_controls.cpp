// The control widgets. Pictures (the challenge, the button faces) are put
// as plain pixels, which needs no XRender and looks the same on every
// server; the captions are Xft's.
#include "backends/x11/x11_controls.h"

#include "backends/x11/x11_boxes.h"
#include "canvas/memory_canvas.h"

namespace bq::x11 {

TMouseButton MouseButtonOf(unsigned button) {
  switch (button) {
    case Button3:
      return TMouseButton::mbRight;
    case Button2:
      return TMouseButton::mbMiddle;
    default:
      return TMouseButton::mbLeft;
  }
}

namespace {

int PpiOf(const TControl& control) {
  const TForm* form = control.OwnerForm();
  return form ? form->PixelsPerInch() : 96;
}

}  // namespace

// --- panels

PanelWidget::PanelWidget(TPanel& panel, const TRect& rect, Faces& faces)
    : Widget(rect), panel_(panel), faces_(faces) {
  Update();
}

void PanelWidget::Update() {
  caption_ = panel_.Caption();
  face_ = Face();
  cut_width_ = -1;  // the caption or its font may have changed: cut again
  Invalidate();
}

void PanelWidget::Prepare() {
  if (caption_.empty()) return;
  if (!face_) face_ = faces_.For(panel_.Font, PpiOf(panel_));
  if (cut_width_ == Rect().Width()) return;
  cut_width_ = Rect().Width();
  // X carries text positions in 16 bits: only the part that shows is drawn,
  // where it would stand in the whole line.
  cut_ = FitCentred(caption_, cut_width_,
                          [this](std::string_view c) { return faces_.Width(face_, c); });
}

void PanelWidget::Paint(Surface& s) {
  const TRect& r = Rect();
  s.Fill(r, RgbOf(panel_.Color));
  if (caption_.empty()) return;
  Prepare();
  if (!face_) return;
  // One line of literal text, centred both ways.
  const int baseline = r.Top + (r.Height() - face_.Height()) / 2 + face_.ascent;
  s.Text(face_, r.Left + cut_.x, baseline,
         std::string_view(caption_).substr(cut_.begin, cut_.end - cut_.begin),
         RgbOf(panel_.Font.Color));
}

void PanelWidget::Press(const Pointer& p) {
  panel_.MouseDownEvent(MouseButtonOf(p.button), p.x, p.y);
}

// --- the image

ImageWidget::ImageWidget(TImage& image, const TRect& rect, Rgb background)
    : Widget(rect), image_(image), background_(background) {
  Update();
}

void ImageWidget::Update() {
  auto* bitmap = dynamic_cast<canvas::MemoryBitmap*>(image_.Picture());
  if (!bitmap) return;
  width_ = bitmap->Width();
  height_ = bitmap->Height();
  pixels_.assign(bitmap->Pixels(), bitmap->Pixels() + static_cast<std::size_t>(width_) * height_);
  Invalidate();
}

void ImageWidget::Paint(Surface& s) {
  const TRect& r = Rect();
  if (pixels_.empty()) {
    s.Fill(r, background_);
    return;
  }
  if (width_ < r.Width() || height_ < r.Height()) s.Fill(r, background_);
  s.Pixels(r.Left, r.Top, std::min(width_, r.Width()), std::min(height_, r.Height()),
           pixels_.data(), width_);
}

void ImageWidget::Press(const Pointer& p) {
  image_.MouseDownEvent(MouseButtonOf(p.button), p.x, p.y);
}

// --- flat glyph buttons

namespace {

// The system's focus rectangle as the Windows program gets it from
// DrawFocusRect: every other pixel of the one-pixel frame inverted, the dots
// from the button's own corner, so the mark shows on the face and on the
// glyph alike.
void InvertFocusFrame(std::vector<std::uint32_t>& face, int width, const TRect& f) {
  auto flip = [&](int x, int y) {
    if (((x + y) & 1) == 0) face[static_cast<std::size_t>(y) * width + x] ^= 0xFFFFFF;
  };
  if (f.Width() <= 0 || f.Height() <= 0) return;
  for (int x = f.Left; x < f.Right; ++x) {
    flip(x, f.Top);
    if (f.Bottom - 1 > f.Top) flip(x, f.Bottom - 1);
  }
  for (int y = f.Top + 1; y < f.Bottom - 1; ++y) {
    flip(f.Left, y);
    if (f.Right - 1 > f.Left) flip(f.Right - 1, y);
  }
}

}  // namespace

void ButtonWidget::Paint(Surface& s) {
  const TRect& r = Rect();
  std::vector<std::uint32_t> face = button_.Face(RgbOf);
  if (face.size() != static_cast<std::size_t>(r.Width()) * r.Height()) return;
  // The focus mark while the keys are the button's.
  if (button_.Focused() && Top() && Top()->HasFocus()) {
    const TRect f = button_.FocusRect();
    if (f.Left >= 0 && f.Top >= 0 && f.Right <= r.Width() && f.Bottom <= r.Height()) {
      InvertFocusFrame(face, r.Width(), f);
    }
  }
  s.Pixels(r.Left, r.Top, r.Width(), r.Height(), face.data(), r.Width());
}

void ButtonWidget::Press(const Pointer& p) { button_.PressEvent(MouseButtonOf(p.button)); }

void ButtonWidget::Release(const Pointer& p) {
  // X ends the press's grab with the release: nothing to free first. The
  // click may close the form or open the error box: nothing of this widget
  // is touched after it.
  if (button_.ReleaseEvent(p.inside)) button_.ClickEvent();
}

}  // namespace bq::x11
