// The challenge window's construction from the design table and its handlers.
#include "ui/UBrimquell.h"

#include <algorithm>

#include "answer/answer_file.h"
#include "challenge/drawing.h"
#include "ui/launch_settings.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/placement.h"

namespace bq {

namespace d = ui::design;

namespace {

Platform& Sys() { return Application->GetPlatform(); }

void Place(TControl* control, const d::ControlDesign& design) {
  control->SetBounds(design.left, design.top, design.width, design.height);
}

TPanel* MakePanelLook(TPanel* panel) {
  panel->Color = d::kPanelColor;  // flat, as every panel is
  return panel;
}

}  // namespace

TNolt::TNolt() : TForm(d::kNolt.name) {
  Place(this, d::kNolt);
  BorderStyle = TFormBorderStyle::bsNone;
  SetCaption(d::kFormCaption);
  Color = d::kFormColor;
  Font.Name = d::kFontName;
  Font.Size = d::kFontSize;
  Font.Color = d::kFontColor;
  OnCreate = [this] { FormCreate(); };
  OnClose = [this](TCloseAction& action) { FormClose(action); };
  OnMonitorsChanged = [this] { FormMonitorsChanged(); };

  Panel5 = MakePanelLook(Make<TPanel>(this, d::kPanel5.name));
  Place(Panel5, d::kPanel5);

  SpeedButton1 = Make<TSpeedButton>(Panel5, d::kSpeedButton1.name);
  Place(SpeedButton1, d::kSpeedButton1);
  // The glyph size drawn for the screen's density, not the 96 ppi one scaled.
  const int ppi = Sys().ScreenPixelsPerInch();
  SpeedButton1->Glyph = &ui::NearestSize(ui::RefreshGlyphs(), d::kGlyphSize, ppi);
  SpeedButton1->Hint = d::kRefreshHint;
  SpeedButton1->ShowHint = true;
  SpeedButton1->AccessibleAction = d::kPressAction;
  SpeedButton1->OnClick = [this] { SpeedButton1Click(); };
  SpeedButton1->TabOrder = d::kSpeedButton1TabOrder;

  SpeedButton2 = Make<TSpeedButton>(Panel5, d::kSpeedButton2.name);
  Place(SpeedButton2, d::kSpeedButton2);
  SpeedButton2->Glyph = &ui::NearestSize(ui::ConfirmGlyphs(), d::kGlyphSize, ppi);
  SpeedButton2->Hint = d::kConfirmHint;
  SpeedButton2->ShowHint = true;
  SpeedButton2->AccessibleAction = d::kPressAction;
  SpeedButton2->OnClick = [this] { SpeedButton2Click(); };
  SpeedButton2->TabOrder = d::kSpeedButton2TabOrder;

  Edit1 = Make<TEdit>(Panel5, d::kEdit1.name);
  Place(Edit1, d::kEdit1);
  Edit1->Color = d::kEditColor;
  Edit1->Font = Font;
  Edit1->TabOrder = d::kEdit1TabOrder;

  Panel1 = MakePanelLook(Make<TPanel>(this, d::kPanel1.name));
  Place(Panel1, d::kPanel1);
  Panel1->SetCaption(d::kHeaderCaption);
  Panel1->Font.Color = d::kHeaderFontColor;
  Panel1->OnMouseDown = [this](TMouseButton b, int x, int y) { Panel1MouseDown(b, x, y); };
  // The prompt names the answer field: a reader says it, then "edit".
  Edit1->AccessibleLabel = Panel1;

  Panel4 = MakePanelLook(Make<TPanel>(this, d::kPanel4.name));
  Place(Panel4, d::kPanel4);
  Panel3 = MakePanelLook(Make<TPanel>(this, d::kPanel3.name));
  Place(Panel3, d::kPanel3);

  Image1 = Make<TImage>(this, d::kImage1.name);
  Place(Image1, d::kImage1);
  Image1->AccessibleName = d::kImageAccessibleName;

  Timer1 = MakeTimer("Timer1");
  Timer1->SetInterval(d::kTimerInterval);
  Timer1->OnTimer = [this] { Timer1Timer(); };
  Timer1->SetEnabled(true);
}

void TNolt::FormCreate() {
  Platform& sys = Sys();
  // Our window is not shown yet: the foreground window is the one we were launched from.
  LaunchSettings.CallerWindow = sys.GetForegroundWindow();
  PlaceWindow();
  LaunchSettings.ChallengeText = Application->ParamStr(1);
  LaunchSettings.PromptCaption = Application->ParamStr(2);
  if (!LaunchSettings.PromptCaption.empty()) {
    Panel1->SetCaption(sys.SystemToUi(LaunchSettings.PromptCaption));
  }
  if (LaunchSettings.ChallengeText.empty()) LaunchSettings.ChallengeText = kDefaultChallenge;
  // ResultPath is the start-up's: it was decided before the window was made.
}

void TNolt::PlaceWindow() {
  Platform& sys = Sys();
  const std::vector<TMonitor> monitors = sys.Monitors();
  const auto caller = sys.GetWindowRect(LaunchSettings.CallerWindow);
  TRect placed;
  if (caller) {
    // Beside the caller, moved only as far as it takes for none of it to be
    // cut off: a keyboard user cannot drag it back.
    const TRect beside{caller->Left + d::kCallerOffsetX, caller->Top + d::kCallerOffsetY,
                       caller->Left + d::kCallerOffsetX + Width(),
                       caller->Top + d::kCallerOffsetY + Height()};
    placed = ui::FitOnScreen(beside, monitors, caller);
  } else if (const TMonitor* home = ui::CallerMonitor(monitors, std::nullopt)) {
    placed = ui::CentredIn(home->WorkArea, Width(), Height());
  } else {
    return;  // nowhere to show anything: the designed place stays
  }
  SetBounds(placed.Left, placed.Top, Width(), Height());
}

void TNolt::FormMonitorsChanged() {
  // Fitted again from where it is now: a place the user dragged it to
  // stands unless the new layout cuts it.
  Platform& sys = Sys();
  const TRect now{Left(), Top(), Left() + Width(), Top() + Height()};
  const TRect fitted =
      ui::FitOnScreen(now, sys.Monitors(), sys.GetWindowRect(LaunchSettings.CallerWindow));
  if (!(fitted == now)) SetBounds(fitted.Left, fitted.Top, Width(), Height());
}

void TNolt::DrawChallenge() {
  Timer1->SetEnabled(false);
  Edit1->SetFocus();
  // The size is read from the control each time, not assumed.
  challenge::DrawChallengeImage(Image1->Canvas(), LaunchSettings.ChallengeText, Image1->Width(),
                                Image1->Height(), Sys().SystemEncoding());
  Image1->Invalidate();
}

void TNolt::Timer1Timer() { DrawChallenge(); }

void TNolt::SpeedButton1Click() { DrawChallenge(); }

void TNolt::SpeedButton2Click() {
  Platform& sys = Sys();
  // Throws on failure: the dialog shows it and the window stays open.
  WriteAnswerFile(sys.Files(), LaunchSettings.ResultPath, sys.UiToSystem(Edit1->Text()),
                  sys.PathSeparators());
  sys.SetForegroundWindow(LaunchSettings.CallerWindow);
  Close();
}

void TNolt::Panel1MouseDown(TMouseButton, int, int) {
  // The system moves the window with the mouse until the button is let go.
  ReleaseCapture();
  Perform(WM_SYSCOMMAND, SC_DRAGMOVE, 0);
}

void TNolt::FormClose(TCloseAction&) { Sys().SetForegroundWindow(LaunchSettings.CallerWindow); }

}  // namespace bq
