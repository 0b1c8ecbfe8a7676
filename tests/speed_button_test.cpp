// The speed button as the widget layer has it, on the headless backend:
// which presses click, its flat, raised and sunken looks and the repaints
// they cost, and the face both backends paint as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "backends/null/null_platform.h"
#include "backends/posix/posix_file_ops.h"
#include "forms/forms.h"

namespace bq {
namespace {

using null::NullPlatform;

// The speed button's look and clicks live in the widget layer; the backends
// report the pointer and paint Face(). A button 8 x 6 on a panel, with a
// 4 x 2 glyph whose ground (its bottom-left pixel) is G.
class ButtonForm : public TForm {
 public:
  static constexpr std::uint32_t G = 0x00FFFFFF, A = 0x00AA0000, B = 0x0000BB00;
  static constexpr std::uint32_t kGlyphPixels[8] = {A, G, G, B,  //
                                                    G, B, A, G};
  ButtonForm() : TForm("ButtonForm") {
    SetBounds(0, 0, 20, 20);
    panel = Make<TPanel>(this, "Panel");
    panel->SetBounds(0, 0, 20, 20);
    panel->Color = RGB(10, 20, 30);
    button = Make<TSpeedButton>(panel, "Button");
    button->SetBounds(2, 2, 8, 6);
    button->Glyph = &glyph;
    button->OnClick = [this] { ++clicks; };
  }
  Picture glyph{4, 2, 24, kGlyphPixels, nullptr};
  TPanel* panel;
  TSpeedButton* button;
  int clicks = 0;
};

class SpeedButton : public ::testing::Test {
 public:
  SpeedButton() : platform(files), app(platform) {
    Application = &app;
    form = app.CreateForm<ButtonForm>();
    form->Show();
    platform.log.clear();
  }
  ~SpeedButton() override { Application = nullptr; }
  TSpeedButton& b() { return *form->button; }
  // As a backend does it: the pointer is freed before the click runs.
  void Release(bool inside) {
    if (b().ReleaseEvent(inside)) b().ClickEvent();
  }
  static std::uint32_t Resolve(TColor c) { return PixelOf(ClassicColor(c)); }
  std::uint32_t At(const std::vector<std::uint32_t>& face, int x, int y) { return face[y * 8 + x]; }

  posix::PosixFileOps files;
  NullPlatform platform;
  TApplication app;
  ButtonForm* form;
};

TEST_F(SpeedButton, ClicksOnlyWhenTheLeftButtonIsLetGoOverIt) {
  const struct {
    const char* what;
    std::function<void(SpeedButton&)> act;
    int clicks;
  } cases[] = {
      {"press, release inside",
       [](SpeedButton& t) { t.b().PressEvent(TMouseButton::mbLeft), t.Release(true); }, 1},
      {"press, release outside",
       [](SpeedButton& t) { t.b().PressEvent(TMouseButton::mbLeft), t.Release(false); }, 0},
      {"out and back in while held",
       [](SpeedButton& t) {
         t.b().PressEvent(TMouseButton::mbLeft);
         t.b().MouseMoveEvent(false);
         t.b().MouseMoveEvent(true);
         t.Release(true);
       },
       1},
      {"the right button",
       [](SpeedButton& t) { t.b().PressEvent(TMouseButton::mbRight), t.Release(true); }, 0},
      {"the capture taken away",
       [](SpeedButton& t) {
         t.b().PressEvent(TMouseButton::mbLeft);
         t.b().CaptureLostEvent();
         t.Release(true);
       },
       0},
      {"a release with no press", [](SpeedButton& t) { t.Release(true); }, 0},
  };
  for (const auto& c : cases) {
    form->clicks = 0;
    c.act(*this);
    EXPECT_EQ(form->clicks, c.clicks) << c.what;
    EXPECT_FALSE(b().Held()) << c.what;
  }
}

TEST_F(SpeedButton, LooksFlatRaisedOrSunkenAndRepaintsOnlyWhenThatChanges) {
  EXPECT_EQ(b().Edge(), TButtonEdge::None);
  b().MouseEnterEvent();
  EXPECT_EQ(b().Edge(), TButtonEdge::Raised);
  b().PressEvent(TMouseButton::mbLeft);
  EXPECT_EQ(b().Edge(), TButtonEdge::Sunken);
  b().MouseLeaveEvent();  // held: the moves tell where the pointer is
  EXPECT_EQ(b().Edge(), TButtonEdge::Sunken);
  b().MouseMoveEvent(false);
  EXPECT_EQ(b().Edge(), TButtonEdge::None);
  b().MouseMoveEvent(true);
  EXPECT_EQ(b().Edge(), TButtonEdge::Sunken);
  Release(true);
  EXPECT_EQ(b().Edge(), TButtonEdge::Raised);
  EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "invalidate Button"), 5);

  platform.log.clear();
  b().MouseMoveEvent(true);  // no change of look, no repaint
  EXPECT_TRUE(platform.log.empty());
  b().MouseLeaveEvent();
  EXPECT_EQ(b().Edge(), TButtonEdge::None);
  EXPECT_EQ(platform.log, (std::vector<std::string>{"invalidate Button"}));
}

// The focus mark goes inside the edge with a gap, both scaled with the form.
TEST_F(SpeedButton, TheFocusMarkSitsInsideTheEdgeAtEveryDensity) {
  const struct {
    int ppi;
    TRect mark;
  } cases[] = {{96, {2, 2, 6, 4}}, {144, {3, 3, 9, 6}}, {192, {4, 4, 12, 8}}};
  for (const auto& c : cases) {
    ButtonForm scaled;
    scaled.ScaleForPixelsPerInch(c.ppi);
    EXPECT_EQ(scaled.button->FocusRect(), c.mark) << c.ppi;
  }
}

TEST_F(SpeedButton, PaintsTheGlyphCentredOnTheParentsColourAndShiftsItWhenPressed) {
  const std::uint32_t panel = PixelOf(RGB(10, 20, 30)), light = 0xFFFFFF, dark = 0x808080;
  // At rest: no edge; the glyph at ((8 - 4) / 2, (6 - 2) / 2); its ground shows the panel.
  auto face = b().Face(Resolve);
  ASSERT_EQ(face.size(), 48u);
  EXPECT_EQ(At(face, 0, 0), panel);
  EXPECT_EQ(At(face, 2, 2), ButtonForm::A);
  EXPECT_EQ(At(face, 3, 2), panel);
  EXPECT_EQ(At(face, 5, 2), ButtonForm::B);
  EXPECT_EQ(At(face, 3, 3), ButtonForm::B);
  EXPECT_EQ(At(face, 2, 3), panel);
  EXPECT_EQ(std::count(face.begin(), face.end(), panel), 48 - 4);

  // Raised: lit top and left, dark bottom and right.
  b().MouseEnterEvent();
  face = b().Face(Resolve);
  EXPECT_EQ(At(face, 0, 0), light);
  EXPECT_EQ(At(face, 0, 5), light);
  EXPECT_EQ(At(face, 7, 0), dark);
  EXPECT_EQ(At(face, 7, 5), dark);
  EXPECT_EQ(At(face, 2, 2), ButtonForm::A);

  // Sunken: the other way round, and the glyph one pixel down and right.
  b().PressEvent(TMouseButton::mbLeft);
  face = b().Face(Resolve);
  EXPECT_EQ(At(face, 0, 0), dark);
  EXPECT_EQ(At(face, 7, 5), light);
  EXPECT_EQ(At(face, 2, 2), panel);
  EXPECT_EQ(At(face, 3, 3), ButtonForm::A);
  EXPECT_EQ(At(face, 6, 3), ButtonForm::B);
}

}  // namespace
}  // namespace bq
