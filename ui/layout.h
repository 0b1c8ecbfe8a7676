// The challenge window as designed, at 96 pixels per inch: every control's
// place and size, the colours, fonts, texts and timings. The form is built
// from this table; nothing else repeats these values. The design's alignments
// (in the comments) hold by these rectangles: the window never changes size.
#pragma once
#include "forms/types.h"

namespace bq::ui::design {

struct ControlDesign {
  const char* name;
  int left, top, width, height;  // relative to the parent's client area
};

// The form: borderless, its client area is the whole window.
constexpr ControlDesign kNolt{"Nolt", 192, 107, 286, 169};
constexpr char kFormCaption[] = "Nolt";  // no title bar to show it in
constexpr TColor kFormColor = clBtnFace;
constexpr char kFontName[] = "MS Sans Serif";
constexpr int kFontSize = 8;  // points: 11 pixels at 96 ppi
constexpr TColor kFontColor = clWindowText;

// In the order of the form's declaration.
constexpr ControlDesign kPanel5{"Panel5", 0, 129, 286, 40};             // bottom: the button bar
constexpr ControlDesign kSpeedButton1{"SpeedButton1", 210, 2, 33, 32};  // in Panel5
constexpr ControlDesign kSpeedButton2{"SpeedButton2", 251, 2, 32, 32};  // in Panel5
constexpr ControlDesign kEdit1{"Edit1", 4, 9, 176, 19};                 // in Panel5
constexpr ControlDesign kPanel1{"Panel1", 0, 0, 286, 25};               // top: the header
constexpr ControlDesign kPanel4{"Panel4", 283, 25, 3, 104};             // right: side strip
constexpr ControlDesign kPanel3{"Panel3", 0, 25, 3, 104};               // left: side strip
constexpr ControlDesign kImage1{"Image1", 3, 25, 280, 104};             // the rest: the challenge

// The tab order in the bar: the answer field first (the focus at the start),
// then refresh, then confirm, and round again.
constexpr int kEdit1TabOrder = 0;
constexpr int kSpeedButton1TabOrder = 1;
constexpr int kSpeedButton2TabOrder = 2;

constexpr int kGlyphSize = 32;  // pixels square, both glyphs, as designed

constexpr TColor kPanelColor = 11696987;  // 0x00B27B5B: red 91, green 123, blue 178
constexpr TColor kHeaderFontColor = clWhite;
constexpr TColor kEditColor = 0x00F0FBFF;  // cream: red 255, green 251, blue 240

constexpr char kHeaderCaption[] = "Решите уравнение:";   // "Solve the equation:"
constexpr char kRefreshHint[] = "Обновить изображение";  // "Refresh the image"
constexpr char kConfirmHint[] = "Подтвержаю";            // "I confirm", as written

// For assistive technology: what the image is (never what it shows), and the
// name of a button's press.
constexpr char kImageAccessibleName[] = "Картинка с заданием";  // "The challenge picture"
constexpr char kPressAction[] = "Нажать";                        // "Press"

constexpr int kTimerInterval = 50;  // ms; the first image waits for the first tick

// Where the window opens against the caller window's top-left corner.
constexpr int kCallerOffsetX = 80;
constexpr int kCallerOffsetY = 150;

}  // namespace bq::ui::design
