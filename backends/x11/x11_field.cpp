// The field's look is the form's flat edit control: a one-pixel black line
// round the field's colour, the text two pixels in from the line, a caret two
// pixels wide of the text's height, and the selection as white text on navy.
// Only the characters in view are drawn (X coordinates are 16-bit, and a
// pasted answer may be a megabyte long), and their widths come from one
// advance per character: Xft sets text without kerning, so the sum is the
// width Xft would measure, without measuring the whole text each time.
#include "backends/x11/x11_field.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "backends/x11/x11_edit_menu.h"
#include "backends/x11/x11_input_method.h"
#include "backends/x11/x11_selection.h"
#include "backends/x11/x11_state.h"
#include "text/utf8.h"

namespace bq::x11 {

namespace {

constexpr Rgb kBorder = 0x000000;
constexpr Rgb kSelection = 0x000080;  // navy, under white text
constexpr Rgb kSelectedText = 0xFFFFFF;
constexpr int kCaretWidth = 2;

Selections& SelectionsOf(State& state) {
  if (!state.selection) state.selection = std::make_unique<Selections>(state);
  return static_cast<Selections&>(*state.selection);
}

InputMethod& InputMethodOf(State& state) {
  if (!state.input_method) state.input_method = std::make_unique<InputMethod>(state);
  return static_cast<InputMethod&>(*state.input_method);
}

// The text as Xft can draw it: a byte that starts no well-formed sequence
// is shown as the Latin-1 character of its value, as it is measured.
std::string Drawable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = utf8::SequenceLength(text, pos);
    const auto c = static_cast<unsigned char>(text[pos]);
    if (len > 1 || c < 0x80) {
      out.append(text, pos, len);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    pos += len;
  }
  return out;
}

}  // namespace

EditField::EditField(State& state, TEdit& edit, const TRect& rect, Faces& faces)
    : FieldWidget(rect),
      state_(state),
      edit_(edit),
      faces_(faces),
      selections_(SelectionsOf(state)),
      input_method_(InputMethodOf(state)) {
  model_.SetText(edit.Text());
  model_.SetMaxLength(edit.MaxLength > 0 ? static_cast<std::size_t>(edit.MaxLength) : 0);
}

EditField::~EditField() {
  menu_.reset();
  selections_.CancelPaste();
  selections_.CancelAsk();
}

void EditField::SetText(const std::string& text) {
  model_.SetText(text);
  scroll_ = 0;
  Changed();
}

void EditField::Prepare() {
  if (face_) return;
  const TForm* form = edit_.OwnerForm();
  face_ = faces_.For(edit_.Font, form ? form->PixelsPerInch() : 96);
  // Text set before the face was open was measured as nothing.
  if (face_) {
    scroll_ = model_.ScrollToCaret(scroll_, ViewWidth() - (kCaretWidth - 1),
                                   [this](std::string_view t) { return Measure(t); });
  }
}

int EditField::Measure(std::string_view text) {
  // Faces are opened by the paint (and the peer's preparation for it), once
  // fontconfig is ready: never by a measure, which a change of the text may
  // ask for earlier.
  if (!face_) return 0;
  int width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = utf8::SequenceLength(text, pos);
    const std::uint32_t cp = utf8::Decode(text.substr(pos, len));
    auto [it, added] = advances_.try_emplace(cp, 0);
    if (added) it->second = faces_.Width(face_, Drawable(text.substr(pos, len)));
    width += it->second;
    pos += len;
  }
  return width;
}

void EditField::Changed() {
  if (model_.HasSelection()) {
    selections_.Own(Selection::kPrimary, std::string(model_.SelectedText()));
  } else {
    selections_.Disown(Selection::kPrimary);
  }
  scroll_ = model_.ScrollToCaret(scroll_, ViewWidth() - (kCaretWidth - 1),
                                 [this](std::string_view t) { return Measure(t); });
  Invalidate();
}

void EditField::Beep() { XBell(state_.display, 0); }

// --- painting

void EditField::Paint(Surface& s) {
  Prepare();
  if (!method_asked_) {
    // Once the window's first paint is on the screen: the method (Xlib's
    // own reads the whole compose table) costs that paint nothing. This
    // paint may come before the map does.
    method_asked_ = true;
    // The task may run after the form has gone (no font: the window goes
    // again at once): it holds the method, which lives as long as the loop.
    if (TopLevel* top = Top()) {
      const Window window = top->Id();
      input_method_.Expect(window);
      InputMethod& method = input_method_;
      top->WhenPainted([&method, window] { method.Open(window); });
    }
  }
  const TRect& r = Rect();
  s.Fill(r, RgbOf(edit_.Color));
  s.Frame(r, kBorder);
  if (!face_) return;
  const TRect inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  const int height = face_.Height();
  const int top = inner.Top + (inner.Height() - height) / 2;
  const int baseline = top + face_.ascent;
  const int left = TextLeft() - scroll_;  // where the text's first character would be
  s.Clip(inner);

  // The characters in view: from the caret (always in view) outwards.
  const std::string_view text = model_.Text();
  const auto measure = [this](std::string_view t) { return Measure(t); };
  const int caret_x = model_.CaretX(measure);
  std::size_t first = model_.Caret();
  int first_x = caret_x;
  while (first > 0 && left + first_x > inner.Left) {
    const std::size_t back = utf8::PreviousStart(text, first);
    first_x -= Measure(text.substr(back, first - back));
    first = back;
  }
  std::size_t last = model_.Caret();
  for (int x = left + caret_x; last < text.size() && x < inner.Right;) {
    const std::size_t len = utf8::SequenceLength(text, last);
    x += Measure(text.substr(last, len));
    last += len;
  }

  const std::size_t sel_begin = std::clamp(model_.SelectionStart(), first, last);
  const std::size_t sel_end = std::clamp(model_.SelectionEnd(), first, last);
  const Rgb ink = RgbOf(edit_.Font.Color);
  int x = left + first_x;
  const auto run = [&](std::size_t from, std::size_t to, bool selected) {
    if (from >= to) return;
    const std::string_view piece = text.substr(from, to - from);
    const int width = Measure(piece);
    if (selected) s.Fill(TRect{x, top, x + width, top + height}, kSelection);
    s.Text(face_, x, baseline, Drawable(piece), selected ? kSelectedText : ink);
    x += width;
  };
  run(first, sel_begin, false);
  run(sel_begin, sel_end, true);
  run(sel_end, last, false);
  // The caret shows while the field has the keyboard and nothing is selected.
  if (focused_ && !model_.HasSelection()) {
    const int cx = left + caret_x;
    s.Fill(TRect{cx, top, cx + kCaretWidth, top + height}, ink);
  }
  s.NoClip();
}

// --- the mouse

void EditField::Press(const Pointer& p) {
  if (Top()) Top()->SetFocus(this);
  const auto measure = [this](std::string_view t) { return Measure(t); };
  const std::size_t offset = model_.OffsetAtX(p.x - (TextLeft() - Rect().Left) + scroll_, measure);
  if (p.button == 3) return;  // the menu comes with the release
  if (p.button == 2) {
    middle_offset_ = offset;
    return;
  }
  if (p.button != 1) return;
  by_words_ = p.clicks == 2;
  if (p.clicks >= 3) {
    model_.SelectAll();
  } else if (p.clicks == 2) {
    model_.SelectWordAt(offset);
  } else {
    model_.MoveTo(offset, (p.state & ShiftMask) != 0);
  }
  Changed();
}

void EditField::Drag(const Pointer& p) {
  if (!(p.state & Button1Mask)) return;
  const auto measure = [this](std::string_view t) { return Measure(t); };
  const std::size_t offset = model_.OffsetAtX(p.x - (TextLeft() - Rect().Left) + scroll_, measure);
  if (by_words_) {
    model_.SelectWordsTo(offset);  // after a double click, by whole words
  } else {
    model_.MoveTo(offset, true);
  }
  Changed();
}

void EditField::Release(const Pointer& p) {
  // The middle button pastes PRIMARY where it was pressed, as X programs do.
  if (p.button == 2 && p.inside) Paste(Selection::kPrimary);
  // The right button's menu comes with its release, as a Windows edit
  // control's does: opened at the press, the menu's grab could take the
  // release from the window, which would then count the button as held.
  if (p.button == 3 && p.inside) OpenMenu(p.x_root, p.y_root);
}

// --- the keys

void EditField::GotFocus() {
  focused_ = true;
  Invalidate();
}

void EditField::LostFocus() {
  focused_ = false;
  Invalidate();
}

bool EditField::Key(XKeyEvent& event) {
  const KeyInput input = LookupKey(state_, event);
  const bool ctrl = event.state & ControlMask, shift = event.state & ShiftMask,
             alt = event.state & Mod1Mask;
  using Unit = EditModel::Unit;
  const Unit by = ctrl ? Unit::kWord : Unit::kCharacter;
  KeySym key = input.keysym;
  if (key == NoSymbol && event.keycode)
    key = XkbKeycodeToKeysym(state_.display, event.keycode, 0, 0);
  if (key >= XK_A && key <= XK_Z) key += XK_a - XK_A;
  switch (key) {
    case XK_Left:
    case XK_KP_Left:
      model_.Move(by, false, shift);
      break;
    case XK_Right:
    case XK_KP_Right:
      model_.Move(by, true, shift);
      break;
    case XK_Home:
    case XK_KP_Home:
      model_.Move(Unit::kLine, false, shift);
      break;
    case XK_End:
    case XK_KP_End:
      model_.Move(Unit::kLine, true, shift);
      break;
    case XK_BackSpace:
      model_.DeleteBackward(by);
      break;
    case XK_Delete:
    case XK_KP_Delete:
      if (shift && !ctrl) {
        Do(Command::kCut);
        return true;
      }
      model_.DeleteForward(by);
      break;
    case XK_Insert:
    case XK_KP_Insert:
      if (ctrl && !shift) {
        Do(Command::kCopy);
      } else if (shift && !ctrl) {
        Do(Command::kPaste);
      } else {
        return false;
      }
      return true;
    case XK_Menu:
      if (ctrl || shift || alt) return false;
      OpenMenu(INT_MIN, INT_MIN);
      return true;
    case XK_F10:
      if (!shift || ctrl || alt) return false;
      OpenMenu(INT_MIN, INT_MIN);
      return true;
    default:
      if (ctrl && !alt) {
        switch (key) {
          case XK_a:
            Do(Command::kSelectAll);
            return true;
          case XK_c:
            Do(Command::kCopy);
            return true;
          case XK_x:
            Do(Command::kCut);
            return true;
          case XK_v:
            Do(Command::kPaste);
            return true;
          case XK_z:
            if (!(shift ? model_.Redo() : model_.Undo())) Beep();
            break;
          case XK_y:
            if (!model_.Redo()) Beep();
            break;
          default:
            return false;
        }
        break;
      }
      // Text, as typed or as the input method made it; not the control
      // characters some keys (Enter, Tab, Escape) also give.
      if (input.text.empty() || alt) return false;
      if (static_cast<unsigned char>(input.text[0]) < 0x20 || input.text[0] == 0x7F) return false;
      if (!model_.Type(input.text)) Beep();
      break;
  }
  Changed();
  return true;
}

// --- commands

void EditField::Do(Command command) {
  switch (command) {
    case Command::kUndo:
      if (!model_.Undo()) Beep();
      break;
    case Command::kCut:
      if (!model_.HasSelection()) return;
      selections_.Own(Selection::kClipboard, std::string(model_.SelectedText()));
      model_.DeleteSelection();
      break;
    case Command::kCopy:
      if (model_.HasSelection()) {
        selections_.Own(Selection::kClipboard, std::string(model_.SelectedText()));
      }
      return;
    case Command::kPaste:
      Paste(Selection::kClipboard);
      return;
    case Command::kDelete:
      model_.DeleteSelection();
      break;
    case Command::kSelectAll:
      model_.SelectAll();
      break;
  }
  Changed();
}

void EditField::Paste(Selection which) {
  const bool at_pointer = which == Selection::kPrimary;
  const std::size_t offset = middle_offset_;
  selections_.Paste(which, [this, at_pointer, offset](bool ok, std::string text) {
    if (ok && at_pointer) model_.MoveTo(offset, false);
    if (!ok || !model_.Paste(text)) {
      Beep();  // nothing, or nothing whole, to paste: the field as it was
      return;
    }
    Changed();
  });
}

void EditField::OpenMenu(int x_root, int y_root) {
  if (Top()) Top()->SetFocus(this);
  if (x_root == INT_MIN && Top()) {
    // By a key: under the field's left edge.
    Window child;
    XTranslateCoordinates(state_.display, Top()->Id(), state_.root, Rect().Left, Rect().Bottom,
                          &x_root, &y_root, &child);
  }
  const auto command = [this](Command c) { return [this, c] { Do(c); }; };
  EditCommands commands{command(Command::kUndo),   command(Command::kCut),
                        command(Command::kCopy),   command(Command::kPaste),
                        command(Command::kDelete), command(Command::kSelectAll)};
  // Paste opens greyed and is enabled once the clipboard's owner says it has
  // text (at once when it is ours); the menu does not wait for it.
  const EditState can{model_.HasSelection(), !model_.Text().empty(), false};
  menu_.reset();
  menu_ = OpenEditMenu(state_, faces_, face_, x_root, y_root, can, std::move(commands));
  menu_->on_closed = [this] {
    selections_.CancelAsk();
    menu_.reset();
  };
  Menu* menu = menu_.get();
  selections_.AskCanPaste([this, menu](bool can_paste) {
    if (menu_.get() == menu) menu->SetEnabled(kPasteItem, can_paste);
  });
}

std::unique_ptr<FieldWidget> MakeField(State& state, TEdit& edit, const TRect& rect, Faces& faces) {
  return std::make_unique<EditField>(state, edit, rect, faces);
}

}  // namespace bq::x11
