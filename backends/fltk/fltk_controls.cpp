// The control widgets. FLTK 1.3 places children in window coordinates, so
// every widget gets its control's rectangle in form client coordinates.
// Pictures (the challenge, the button faces) are composed in memory and drawn
// as plain RGB, which needs no XRender and looks the same on every X server.
#include "backends/fltk/fltk_controls.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <climits>
#include <cstdlib>
#include <string>
#include <cstdint>
#include <map>
#include <utility>

#include "backends/fltk/fltk_edit_menu.h"
#include "backends/fltk/fontconfig_start.h"
#include "backends/fltk/x11_hang_watch.h"
#include "backends/fltk/x11_paste.h"
#include "backends/fltk/x11_window.h"
#include "canvas/glyph_cache.h"
#include "canvas/memory_canvas.h"

namespace bq::fltk {

namespace {

void PutRgb(uchar* p, std::uint32_t rgb) {
  p[0] = static_cast<uchar>(rgb >> 16);
  p[1] = static_cast<uchar>(rgb >> 8);
  p[2] = static_cast<uchar>(rgb);
}

std::uint32_t ClassicPixel(TColor color) { return PixelOf(ClassicColor(color)); }

TMouseButton ToMouseButton(int fl_button) {
  switch (fl_button) {
    case FL_RIGHT_MOUSE:
      return TMouseButton::mbRight;
    case FL_MIDDLE_MOUSE:
      return TMouseButton::mbMiddle;
    default:
      return TMouseButton::mbLeft;
  }
}

// FLTK 1.3 reads the clock only at the top of each wait and when a timeout
// is added: after a callback that took a while, the time left to the next
// tick still counts from before it, and the tick comes that much late. Adding
// (and removing) a timeout makes it read the clock again.
void NoTimeout(void*) {}
void RereadTimerClock() {
  Fl::add_timeout(1e9, NoTimeout);
  Fl::remove_timeout(NoTimeout);
}

// Reports a press to the control with control-relative coordinates.
void ReportPress(TControl& control, const Fl_Widget& widget) {
  control.MouseDownEvent(ToMouseButton(Fl::event_button()), Fl::event_x() - widget.x(),
                         Fl::event_y() - widget.y());
}

}  // namespace

Fl_Color ToFlColor(TColor color) {
  const TColor rgb = ClassicColor(color);
  return fl_rgb_color(static_cast<uchar>(GetRValue(rgb)), static_cast<uchar>(GetGValue(rgb)),
                      static_cast<uchar>(GetBValue(rgb)));
}

Fl_Font ToFlFont(const TFont& font) {
  // FLTK numbers its fonts: each face and style gets a number of its own on
  // first use. FLTK's Xft takes the name to fontconfig as it stands, after a
  // letter for the style; the name must outlive the font, so it is kept here.
  static std::map<std::pair<std::string, TFontStyles>, std::pair<Fl_Font, std::string>> fonts;
  static Fl_Font next = FL_FREE_FONT;
  const TFontStyles style = font.Style & (fsBold | fsItalic);
  auto [it, added] = fonts.try_emplace({font.Name, style});
  if (added) {
    const char letter = style == (fsBold | fsItalic) ? 'P'
                        : style == fsBold            ? 'B'
                        : style == fsItalic          ? 'I'
                                                     : ' ';
    it->second = {next++, letter + font.Name};
    Fl::set_font(it->second.first, it->second.second.c_str());
  }
  return it->second.first;
}

int FontPixels(const TWinControl& control) {
  const TForm* form = control.OwnerForm();
  return PointsToPixels(control.Font.Size, form ? form->PixelsPerInch() : 96);
}

// --- the window

FormWindow::FormWindow(TForm& form, const TRect& r)
    : Fl_Double_Window(r.Left, r.Top, r.Width(), r.Height()), form_(form) {
  // The form chose its place (beside the caller); the manager must not move it.
  force_position(1);
  if (form.BorderStyle == TFormBorderStyle::bsNone) border(0);
  box(FL_FLAT_BOX);
  color(ToFlColor(form.Color));
  callback(OnCallback, this);
}

void FormWindow::BeginDrag(int x_root, int y_root, int button, bool by_manager) {
  drag_ = {true, by_manager, x_root, y_root, x(), y(), button};
}

void FormWindow::DragTo(int x_root, int y_root) {
  if (!drag_.active) return;
  if (x_root == drag_.pointer_x && y_root == drag_.pointer_y) return;
  position(drag_.window_x + x_root - drag_.pointer_x, drag_.window_y + y_root - drag_.pointer_y);
  if (!drag_.by_manager) return;
  // The pointer moves with the button held: from here on the manager's move,
  // from where the window and the pointer are now (some managers take the
  // pointer's place when the move reaches them, not the one it names). Not
  // at the press: a click that does not move would then have to end a move
  // the manager is already in, and some (xfwm4, icewm) take the next key for
  // that. The press grabbed the pointer for us, and the manager's move needs
  // it free. The manager owns the pointer then, and FLTK never sees this
  // button's release: forget the press, or later motion would count as a drag.
  drag_.active = false;
  x11::UngrabPointer();
  x11::StartWmMove(*this, x_root, y_root, drag_.button);
  Fl::pushed(nullptr);
}

void FormWindow::draw() {
  // The header's text is the first question to fontconfig; without fonts
  // (the program is ending) nothing may ask it.
  if (!prepared_ && AwaitFontconfig().state != FontsOutcome::kReady) return;
  Fl_Double_Window::draw();
  if (!prepared_) {
    // Once the window is on screen, the time until the first tick is idle:
    // open the challenge's font faces then, not on the tick.
    prepared_ = true;
    Fl::add_timeout(0.0, PrepareForTick, this);
  }
}

namespace {

void PrepareFonts(Fl_Group& group) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (auto* panel = dynamic_cast<PanelWidget*>(child)) {
      panel->PrepareCaption();
      PrepareFonts(*panel);
    } else if (auto* input = dynamic_cast<Fl_Input*>(child)) {
      fl_font(input->textfont(), input->textsize());
    }
  }
}

}  // namespace

void FormWindow::PrepareFirstPaint() {
  // Between the map and the first expose the program only waits: fontconfig's
  // match and Xft's open of each face, and the glyphs of the captions, take
  // about 2 ms that the prompt would otherwise wait for once exposed.
  if (!painted_ && AwaitFontconfig().state == FontsOutcome::kReady) PrepareFonts(*this);
}

void FormWindow::flush() {
  // The first paint goes straight to the window: setting up the double
  // buffer asks the server about the extension and its visuals, and right
  // after the map those answers wait behind the manager's own requests.
  if (!painted_) {
    painted_ = true;
    Fl_Window::flush();
    return;
  }
  Fl_Double_Window::flush();
}

int FormWindow::handle(int event) {
  // FLTK is done with the input method for this event (x11_hang_watch.h).
  x11::LeftToolkit();
  return Fl_Double_Window::handle(event);
}

void FormWindow::PrepareForTick(void* self) {
  canvas::GlyphCache::Shared().Prepare(TFont().Name);
  // The double buffer is set up now, with a repaint no one sees, so that
  // neither waits for the tick.
  auto* window = static_cast<FormWindow*>(self);
  window->redraw();
  Fl::flush();
  RereadTimerClock();
}

void FormWindow::OnCallback(Fl_Widget*, void* self) {
  // FLTK calls the window's callback for the manager's close request and for
  // Escape. Only the close request is ours: the form has no key handlers.
  if (Fl::event() == FL_CLOSE) static_cast<FormWindow*>(self)->form_.Close();
}

// --- panels

PanelWidget::PanelWidget(TPanel& panel, const TRect& r)
    : Fl_Group(r.Left, r.Top, r.Width(), r.Height()), panel_(panel) {
  end();
  box(FL_FLAT_BOX);
  Update();
}

void PanelWidget::Update() {
  color(ToFlColor(panel_.Color));
  caption_ = panel_.Caption();
  cut_width_ = -1;  // the caption or its font may have changed: cut again
  redraw();
}

void PanelWidget::draw() {
  if (damage() & ~FL_DAMAGE_CHILD) {
    draw_box();
    if (!caption_.empty()) {
      // Drawn as one line of literal text: no FLTK '@' symbols, no line
      // breaks; only the part that shows (X coordinates are 16-bit).
      fl_push_clip(x(), y(), w(), h());
      fl_font(ToFlFont(panel_.Font), FontPixels(panel_));
      fl_color(ToFlColor(panel_.Font.Color));
      CutCaption();
      const int ty = y() + (h() - fl_height()) / 2 + fl_height() - fl_descent();
      fl_draw(caption_.c_str() + cut_.begin, static_cast<int>(cut_.end - cut_.begin), x() + cut_.x,
              ty);
      fl_pop_clip();
    }
  }
  draw_children();
}

void PanelWidget::CutCaption() {
  if (cut_width_ == w()) return;
  cut_width_ = w();
  cut_ = FitCentred(caption_, w(), [](std::string_view c) {
    return fl_width(c.data(), static_cast<int>(c.size()));
  });
}

void PanelWidget::PrepareCaption() {
  if (caption_.empty()) return;
  fl_font(ToFlFont(panel_.Font), FontPixels(panel_));
  CutCaption();  // loads the caption's glyphs too
}

int PanelWidget::handle(int event) {
  auto* window = dynamic_cast<FormWindow*>(this->window());
  switch (event) {
    case FL_PUSH:
      if (Fl_Group::handle(event)) return 1;  // a child of the bar took it
      ReportPress(panel_, *this);
      return 1;
    case FL_DRAG:
      if (window) window->DragTo(Fl::event_x_root(), Fl::event_y_root());
      return 1;
    case FL_RELEASE:
      if (window) window->EndDrag();
      return 1;
    default:
      return Fl_Group::handle(event);
  }
}

// --- the image

ImageWidget::ImageWidget(TImage& image, const TRect& r)
    : Fl_Widget(r.Left, r.Top, r.Width(), r.Height()), image_(image) {
  box(FL_NO_BOX);
  Update();
}

void ImageWidget::Update() {
  auto* bitmap = dynamic_cast<canvas::MemoryBitmap*>(image_.Picture());
  if (!bitmap) return;
  bw_ = bitmap->Width();
  bh_ = bitmap->Height();
  rgb_.resize(static_cast<std::size_t>(bw_) * bh_ * 3);
  const std::uint32_t* px = bitmap->Pixels();
  for (std::size_t i = 0, n = static_cast<std::size_t>(bw_) * bh_; i < n; ++i) {
    PutRgb(&rgb_[i * 3], px[i]);
  }
  redraw();
}

void ImageWidget::draw() {
  if (rgb_.empty()) return;
  fl_push_clip(x(), y(), w(), h());
  fl_draw_image(rgb_.data(), x(), y(), bw_, bh_, 3);
  fl_pop_clip();
}

int ImageWidget::handle(int event) {
  if (event != FL_PUSH) return Fl_Widget::handle(event);
  ReportPress(image_, *this);
  return 1;
}

// --- the answer field

EditWidget::EditWidget(TEdit& edit, const TRect& r)
    : Fl_Input(r.Left, r.Top, r.Width(), r.Height()) {
  // Flat: a thin black line and no 3-D look.
  box(edit.Flat ? FL_BORDER_BOX : FL_DOWN_BOX);
  color(ToFlColor(edit.Color));
  textfont(ToFlFont(edit.Font));
  textsize(FontPixels(edit));
  textcolor(ToFlColor(edit.Font.Color));
  // FLTK's default limit is 32767 bytes; the answer has none.
  maximum_size(edit.MaxLength > 0 ? edit.MaxLength : INT_MAX);
  // No callback at all: Enter is not ours to handle and passes on unused.
  when(FL_WHEN_NEVER);
}

EditWidget::~EditWidget() { x11::CancelPaste(); }

void EditWidget::Paste(bool clipboard) {
  Fl_Window* top = window();
  if (!top) return;
  x11::RequestPaste(*top, clipboard, [this](bool ok, const std::string& text) {
    // One line: what comes before the first line break.
    const std::string line = text.substr(0, text.find_first_of("\r\n"));
    const int replaced = std::abs(position() - mark());
    if (!ok || line.size() > static_cast<std::size_t>(INT_MAX - size()) ||
        size() - replaced + static_cast<int>(line.size()) > maximum_size()) {
      fl_beep(FL_BEEP_ERROR);
      return;
    }
    replace(position(), mark(), line.data(), static_cast<int>(line.size()));
  });
}

int EditWidget::handle(int event) {
  if (HandleEditMenu(*this, event, [this] { Paste(true); })) return 1;
  // FLTK's own paste (Ctrl+V, Shift+Insert, the middle button's release)
  // goes through its selection code; these go through ours instead.
  if (event == FL_KEYBOARD) {
    const int key = Fl::event_key();
    const int state = Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META);
    if ((state == FL_CTRL && key == 'v') || (state == FL_SHIFT && key == FL_Insert)) {
      Paste(true);
      return 1;
    }
  }
  if (event == FL_RELEASE && Fl::event_button() == FL_MIDDLE_MOUSE) {
    Paste(false);
    return 1;
  }
  return Fl_Input::handle(event);
}

// --- flat glyph buttons

FlatButton::FlatButton(TSpeedButton& button, const TRect& r)
    : Fl_Widget(r.Left, r.Top, r.Width(), r.Height()), button_(button) {
  box(FL_NO_BOX);
  // Never the keyboard focus: it stays in the answer field.
  clear_visible_focus();
}

void FlatButton::draw() {
  if (w() <= 0 || h() <= 0) return;
  const std::vector<std::uint32_t> face = button_.Face(ClassicPixel);
  if (face.size() != static_cast<std::size_t>(w()) * h()) return;  // not resized yet
  rgb_.resize(face.size() * 3);
  for (std::size_t i = 0; i < face.size(); ++i) PutRgb(&rgb_[i * 3], face[i]);
  fl_draw_image(rgb_.data(), x(), y(), w(), h(), 3);
}

int FlatButton::handle(int event) {
  switch (event) {
    case FL_ENTER:
      button_.MouseEnterEvent();
      return 1;
    case FL_LEAVE:
      button_.MouseLeaveEvent();
      return 1;
    case FL_PUSH:
      button_.PressEvent(ToMouseButton(Fl::event_button()));
      return 1;
    case FL_DRAG:
      button_.MouseMoveEvent(Fl::event_inside(this) != 0);
      return 1;
    case FL_RELEASE:
      // X ends the press's grab with the release: nothing to free first. The
      // click may close the form or open the modal error box: nothing of this
      // widget is touched after it.
      if (button_.ReleaseEvent(Fl::event_inside(this) != 0)) button_.ClickEvent();
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 0;
    default:
      return Fl_Widget::handle(event);
  }
}

}  // namespace bq::fltk
