// The challenge window: a header with the prompt, the challenge image, and a
// bar with the answer field and the refresh and confirm buttons.
#pragma once
#include "forms/forms.h"

namespace bq {

class TNolt : public TForm {
 public:
  TNolt();

  TPanel* Panel5;
  TSpeedButton* SpeedButton1;
  TSpeedButton* SpeedButton2;
  TEdit* Edit1;
  TPanel* Panel1;
  TPanel* Panel4;
  TPanel* Panel3;
  TImage* Image1;
  TTimer* Timer1;

  void FormCreate();
  void DrawChallenge();
  void Timer1Timer();
  void SpeedButton2Click();
  void SpeedButton1Click();
  void Panel1MouseDown(TMouseButton button, int x, int y);
  void FormClose(TCloseAction& action);

 private:
  void PlaceWindow();
};

}  // namespace bq
