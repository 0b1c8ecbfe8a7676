// A plain stand-in for the answer field: the look (a thin black line round
// the field's colour), typing at the end and Backspace. The editing field
// (x11_field.cpp) replaces it.
#include "backends/x11/x11_controls.h"

#include <X11/Xutil.h>

#include "backends/x11/x11_edit_menu.h"
#include "backends/x11/x11_state.h"

namespace bq::x11 {

namespace {

// Keeps its own UTF-8 copy of the text, taken from the edit when built and not written back here.
// Keys and the menu's erase change that copy only at its end or as a whole, then invalidate, and
// Paint draws it anew with the edit's colours.
class PlainField : public FieldWidget {
 public:
  PlainField(State& state, TEdit& edit, const TRect& rect, Faces& faces)
      : FieldWidget(rect), state_(state), edit_(edit), faces_(faces), text_(edit.Text()) {}

  void Press(const Pointer& p) override {
    if (p.button != Button3) return;
    EditCommands commands;
    commands.select_all = [] {};
    commands.erase = [this] {
      text_.clear();
      Invalidate();
    };
    menu_ = OpenEditMenu(state_, faces_, face_, p.x_root, p.y_root,
                         EditState{!text_.empty(), !text_.empty(), false}, commands);
    // Resetting deletes the menu from inside its own callback, which works because Menu::Finish
    // calls a copy of on_closed and holds the picked action apart, so erase still runs afterwards.
    menu_->on_closed = [this] { menu_.reset(); };
  }

  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override {
    text_ = text;
    Invalidate();
  }
  void Prepare() override {
    // Looked up once and kept: a font changed after a face was found is not picked up.
    if (!face_) face_ = faces_.For(edit_.Font, edit_.OwnerForm()->PixelsPerInch());
  }

  void Paint(Surface& s) override {
    Prepare();
    const TRect& r = Rect();
    s.Fill(r, RgbOf(edit_.Color));
    s.Frame(r, 0);
    if (!face_) return;
    const int baseline = r.Top + (r.Height() - face_.Height()) / 2 + face_.ascent;
    s.Text(face_, r.Left + 3, baseline, text_, RgbOf(edit_.Font.Color));
  }

  bool Key(XKeyEvent& event) override {
    char buffer[16] = {};
    KeySym keysym = NoSymbol;
    const int n = XLookupString(&event, buffer, sizeof buffer, &keysym, nullptr);
    if (keysym == XK_BackSpace) {
      // Continuation bytes (10xxxxxx) go first, then the lead byte below, so one press removes a
      // whole character: for C3 A9, A9 and then C3.
      while (!text_.empty() && (static_cast<unsigned char>(text_.back()) & 0xC0) == 0x80) {
        text_.pop_back();
      }
      if (!text_.empty()) text_.pop_back();
    } else if (n == 1 && static_cast<unsigned char>(buffer[0]) >= 0x20 &&
               static_cast<unsigned char>(buffer[0]) != 0x7f) {
      const unsigned char c = static_cast<unsigned char>(buffer[0]);
      if (c < 0x80) {
        text_ += static_cast<char>(c);
      } else {
        // XLookupString gives Latin-1, so a high byte becomes two of UTF-8: E9 gives C3 A9.
        text_ += static_cast<char>(0xC0 | (c >> 6));
        text_ += static_cast<char>(0x80 | (c & 0x3F));
      }
    } else {
      return false;
    }
    Invalidate();
    return true;
  }

 private:
  State& state_;
  std::unique_ptr<Menu> menu_;
  TEdit& edit_;
  Faces& faces_;
  Face face_;
  std::string text_;
};

}  // namespace

std::unique_ptr<FieldWidget> MakeField(State& state, TEdit& edit, const TRect& rect,
                                       Faces& faces) {
  return std::make_unique<PlainField>(state, edit, rect, faces);
}

}  // namespace bq::x11
