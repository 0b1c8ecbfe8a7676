// The challenge window: a header with the prompt, the challenge image, and a
// bar with the answer field and the refresh and confirm buttons. The names are
// the design's; each says its role below.
#pragma once
#include "forms/forms.h"

namespace bq {

class TNolt : public TForm {
 public:
  TNolt();

  // The controls, in the design's order of declaration. There is no Panel2:
  // the design's panels are 1, 3, 4 and 5, a gap in its numbering and not a
  // missing control, and the names stay as designed.
  TPanel* Panel5;              // the bottom bar holding the next three
  TSpeedButton* SpeedButton1;  // refresh: draws a new challenge
  TSpeedButton* SpeedButton2;  // confirm: writes the answer and closes
  TEdit* Edit1;                // the answer field, first in the tab order before the buttons
  TPanel* Panel1;              // the header: the prompt, and the handle that moves the window
  TPanel* Panel4;              // the right side strip beside the image
  TPanel* Panel3;              // the left side strip beside the image
  TImage* Image1;              // the challenge image
  TTimer* Timer1;              // 50 ms; its first tick draws, then it is off

  void FormCreate();         // fills LaunchSettings and places the window beside the caller
  void DrawChallenge();      // timer off, focus to the answer, a new image
  void Timer1Timer();        // the first draw
  void SpeedButton2Click();  // confirm: write the answer, hand the foreground back, close
  void SpeedButton1Click();  // refresh: draw again, the typed answer stays
  void Panel1MouseDown(TMouseButton button, int x, int y);  // any button: move the window
  void FormClose(TCloseAction& action);                     // every close: hand the foreground back
  void FormMonitorsChanged();  // the screen's layout changed: fitted again where it is

 private:
  void PlaceWindow();
};

}  // namespace bq
