// The widgets that show the form's controls: flat panels with a centred
// caption, the image, the flat glyph buttons, and the answer field's
// stand-in until the editing field takes its place. Each reads its control's
// properties and reports the user's actions back to it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "backends/x11/caption_fit.h"
#include "backends/x11/x11_widget.h"
#include "forms/forms.h"

namespace bq::x11 {

// A press on the panel itself (not on a control on it) goes to the control.
class PanelWidget : public Widget {
 public:
  PanelWidget(TPanel& panel, const TRect& rect, Faces& faces);
  // The caption, colour or font changed.
  void Update();
  // Opens the caption's face and measures it, ahead of its first paint.
  void Prepare();
  void Paint(Surface& surface) override;
  void Press(const Pointer& p) override;

 private:
  TPanel& panel_;
  Faces& faces_;
  std::string caption_;
  Face face_;
  CaptionCut cut_;  // what of the caption shows at the width it was cut for
  int cut_width_ = -1;    // -1: not cut yet
};

// Shows a copy of the image's bitmap, or the form's colour until it has one.
class ImageWidget : public Widget {
 public:
  ImageWidget(TImage& image, const TRect& rect, Rgb background);
  // Copies the picture as it is now; the canvas may be drawn on again later.
  void Update();
  void Paint(Surface& surface) override;
  void Press(const Pointer& p) override;

 private:
  TImage& image_;
  Rgb background_;
  std::vector<Rgb> pixels_;
  int width_ = 0, height_ = 0;
};

// Reports the pointer to the speed button and paints the face it describes.
class ButtonWidget : public Widget {
 public:
  ButtonWidget(TSpeedButton& button, const TRect& rect) : Widget(rect), button_(button) {}
  void Paint(Surface& surface) override;
  void Enter() override { button_.MouseEnterEvent(); }
  void Leave() override { button_.MouseLeaveEvent(); }
  void Press(const Pointer& p) override;
  void Drag(const Pointer& p) override { button_.MouseMoveEvent(p.inside); }
  void Release(const Pointer& p) override;
  void PressLost() override { button_.CaptureLostEvent(); }

 private:
  TSpeedButton& button_;
};

// Maps X's buttons onto the widget layer's.
TMouseButton MouseButtonOf(unsigned button);

}  // namespace bq::x11

namespace bq::x11 {

struct State;

// What the form peer asks of the answer field's widget.
class FieldWidget : public Widget {
 public:
  using Widget::Widget;
  // In UTF-8.
  virtual std::string Text() const = 0;
  // The caret and the selection's other end, as byte offsets into Text():
  // what a screen reader reads where the user is.
  virtual std::size_t Caret() const { return Text().size(); }
  virtual std::size_t Anchor() const { return Caret(); }
  virtual void SetText(const std::string& text) = 0;
  // Opens the faces it paints with, ahead of its first paint.
  virtual void Prepare() {}
};

// The answer field's widget for `edit` (x11_field.cpp, or the stand-in
// x11_plain_field.cpp: the build takes one of them).
std::unique_ptr<FieldWidget> MakeField(State& state, TEdit& edit, const TRect& rect,
                                       Faces& faces);

}  // namespace bq::x11
