// The FLTK widgets that show the form's controls: the form's window, flat
// panels, the image, the answer field and the flat glyph buttons. Each reads
// its control's properties and reports the user's actions back to it; the
// peer (fltk_form_peer.cpp) builds them and keeps them in step.
#pragma once
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Widget.H>

#include <string>
#include <vector>

#include "backends/fltk/caption_fit.h"
#include "forms/forms.h"

namespace bq::fltk {

// A colour of the widget layer as FLTK draws it; system colours take their
// classic values.
Fl_Color ToFlColor(TColor color);
// The FLTK font for a face and style of the widget layer.
Fl_Font ToFlFont(const TFont& font);
// The control's character height in pixels at its form's density.
int FontPixels(const TWinControl& control);

// The form's top-level window. A press on the header moves it: once the
// pointer moves, the window manager's move takes over; without a manager the
// window follows the pointer itself until the press is let go.
class FormWindow : public Fl_Double_Window {
 public:
  FormWindow(TForm& form, const TRect& r);
  // The press of `button` at (x_root, y_root) moves the window until it is
  // let go, through the manager when `by_manager`.
  void BeginDrag(int x_root, int y_root, int button, bool by_manager);
  void DragTo(int x_root, int y_root);
  void EndDrag() { drag_.active = false; }
  // Its first paint has been done (the manager has mapped it by then).
  bool Painted() const { return painted_; }
  // With fontconfig ready and the manager still mapping the window: opens
  // the faces the first paint draws with and measures the captions, work
  // that paint would otherwise do after the window is exposed.
  void PrepareFirstPaint();

 protected:
  void draw() override;
  void flush() override;
  int handle(int event) override;

 private:
  static void PrepareForTick(void* self);
  static void OnCallback(Fl_Widget*, void* self);

  struct Drag {
    bool active = false, by_manager = false;
    int pointer_x = 0, pointer_y = 0, window_x = 0, window_y = 0, button = 0;
  };
  TForm& form_;
  Drag drag_;
  bool prepared_ = false, painted_ = false;
};

// A press on the panel itself (not on a child) goes to the control.
class PanelWidget : public Fl_Group {
 public:
  PanelWidget(TPanel& panel, const TRect& r);
  // The caption, colour or font changed.
  void Update();
  // Opens the caption's face and measures it, ahead of its first draw.
  void PrepareCaption();

 protected:
  void draw() override;
  int handle(int event) override;

 private:
  void CutCaption();  // with the caption's font set

  TPanel& panel_;
  std::string caption_;
  CaptionCut cut_;      // what of the caption shows at the width it was cut for
  int cut_width_ = -1;  // -1: not cut yet
};

// Shows a copy of the image's bitmap, or nothing (the window's colour) until
// it has one.
class ImageWidget : public Fl_Widget {
 public:
  ImageWidget(TImage& image, const TRect& r);
  // Copies the picture as it is now; the canvas may be drawn on again later.
  void Update();

 protected:
  void draw() override;
  int handle(int event) override;

 private:
  TImage& image_;
  std::vector<uchar> rgb_;
  int bw_ = 0, bh_ = 0;
};

// The answer field, with the edit menu of a Windows edit control.
class EditWidget : public Fl_Input {
 public:
  EditWidget(TEdit& edit, const TRect& r);
  ~EditWidget() override;
  // Pastes CLIPBOARD (else PRIMARY) at the cursor, by the program's own
  // transfer (x11_paste.h): the first line of it, whole, as a single-line
  // edit control keeps it; a paste that fails or does not fit is refused
  // with a beep, the field as it was.
  void Paste(bool clipboard);

 protected:
  int handle(int event) override;
};

// Reports the pointer to the speed button and paints the face it describes.
class FlatButton : public Fl_Widget {
 public:
  FlatButton(TSpeedButton& button, const TRect& r);

 protected:
  void draw() override;
  int handle(int event) override;

 private:
  TSpeedButton& button_;
  std::vector<uchar> rgb_;
};

}  // namespace bq::fltk
