// The menu's look is the classic one the program has shown on Linux: a raised
// grey box, the items one font height and four pixels apart, the shortcuts
// at the right (modifiers right-aligned, the key after them), an engraved
// line under a divider, the item under the pointer in white on dark blue,
// unusable ones in grey.
#include "backends/x11/x11_menu.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>

#include "backends/x11/x11_boxes.h"
#include "backends/x11/x11_state.h"
#include "backends/x11/x11_widget.h"

namespace bq::x11 {

namespace {

constexpr int kLeading = 4;  // between two items
constexpr int kEdge = 2;     // the raised box's edge
constexpr Rgb kSelected = 0x000080, kGreyed = 0x808080, kDark3 = 0x555555, kLight3 = 0xF5F5F5;

std::vector<Menu*> g_open;

// The label without its '&' marks, and where the underlined letter starts.
std::string Plain(const std::string& label, std::size_t* underline) {
  std::string out;
  *underline = std::string::npos;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) {
      if (label[i + 1] != '&' && *underline == std::string::npos) *underline = out.size();
      ++i;
    }
    out += label[i];
  }
  return out;
}

char Mnemonic(const std::string& label) {
  std::size_t at = 0;
  const std::string plain = Plain(label, &at);
  return at == std::string::npos ? 0
                                 : static_cast<char>(std::tolower(static_cast<unsigned char>(plain[at])));
}

// The modifiers of a shortcut ("Ctrl+") and its key ("Z"); a key longer than
// four characters is shown whole and right-aligned.
std::pair<std::string, std::string> Split(const std::string& shortcut) {
  const std::size_t plus = shortcut.rfind('+');
  if (plus == std::string::npos || plus + 1 == shortcut.size()) return {"", shortcut};
  return {shortcut.substr(0, plus + 1), shortcut.substr(plus + 1)};
}

}  // namespace

class Menu::Window : public TopLevel {
 public:
  Window(Menu& menu, State& state, Faces& faces, const Face& face, std::vector<MenuItem> items,
         const TRect& bounds, int item_height, int keys_width)
      : TopLevel(state, bounds, kBoxGround, true),
        menu_(menu),
        faces_(faces),
        face_(face),
        items_(std::move(items)),
        item_height_(item_height),
        keys_width_(keys_width) {
    Add(std::make_unique<Body>(*this, TRect{0, 0, bounds.Width(), bounds.Height()}));
  }

  std::vector<MenuItem>& Items() { return items_; }
  void Refresh() { InvalidateAll(); }

 protected:
  bool TakeEvent(XEvent& event) override {
    switch (event.type) {
      case ButtonPress:
        if (!Inside(event.xbutton.x, event.xbutton.y)) {
          menu_.Finish(-1);  // a press anywhere else closes it, and is spent
        } else {
          pressed_inside_ = true;
          Select(ItemAt(event.xbutton.y));
        }
        return true;
      case ButtonRelease: {
        const int item = Inside(event.xbutton.x, event.xbutton.y) ? ItemAt(event.xbutton.y) : -1;
        // The release of the press that opened the menu picks only once the
        // pointer has gone over the items.
        if (item >= 0 && (pressed_inside_ || moved_) && items_[item].enabled) menu_.Finish(item);
        return true;
      }
      case MotionNotify: {
        const int item = Inside(event.xmotion.x, event.xmotion.y) ? ItemAt(event.xmotion.y) : -1;
        if (item >= 0) moved_ = true;
        Select(item);
        return true;
      }
      case KeyPress:
        Key(event.xkey);
        return true;
      default:
        return false;
    }
  }

 private:
  class Body : public Widget {
   public:
    Body(Window& menu, const TRect& rect) : Widget(rect), menu_(menu) {}
    void Paint(Surface& s) override { menu_.PaintItems(s); }

   private:
    Window& menu_;
  };

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }

  int ItemAt(int y) const {
    const int n = (y - kEdge - 1 + (kLeading - 2) / 2) / item_height_;
    return n >= 0 && n < static_cast<int>(items_.size()) ? n : -1;
  }

  void Select(int item) {
    if (item == selected_) return;
    selected_ = item;
    InvalidateAll();
  }

  void Key(XKeyEvent& event) {
    char text[8] = {};
    KeySym key = NoSymbol;
    XLookupString(&event, text, sizeof text, &key, nullptr);
    const int count = static_cast<int>(items_.size());
    switch (key) {
      case XK_Escape:
        menu_.Finish(-1);
        return;
      case XK_Return:
      case XK_KP_Enter:
      case XK_space:
        if (selected_ >= 0 && items_[selected_].enabled) menu_.Finish(selected_);
        return;
      case XK_Up:
      case XK_Down: {
        const int step = key == XK_Down ? 1 : count - 1;
        int next = selected_;
        for (int i = 0; i < count; ++i) {
          next = next < 0 ? (key == XK_Down ? 0 : count - 1) : (next + step) % count;
          if (items_[next].enabled) break;
        }
        Select(next);
        return;
      }
      default:
        break;
    }
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    for (int i = 0; c && i < count; ++i) {
      if (items_[i].enabled && Mnemonic(items_[i].label) == c) {
        menu_.Finish(i);
        return;
      }
    }
  }

  void PaintItems(Surface& s) {
    const int w = Width();
    UpBox(s, TRect{0, 0, w, Height()}, kBoxGround);
    const int inner = w - 2 * kEdge - 1;
    for (int n = 0; n < static_cast<int>(items_.size()); ++n) {
      const MenuItem& item = items_[n];
      const int y = kEdge + 1 + n * item_height_, h = item_height_ - kLeading;
      Rgb ink = item.enabled ? 0x000000 : kGreyed;
      if (n == selected_) {
        s.Fill(TRect{kEdge + 1, y - (kLeading - 2) / 2, kEdge + inner - 1,
                     y - (kLeading - 2) / 2 + h + kLeading - 2},
               kSelected);
        ink = 0xFFFFFF;
      }
      const int baseline = y + (h - face_.Height()) / 2 + face_.ascent;
      std::size_t underline = 0;
      const std::string plain = Plain(item.label, &underline);
      const int x = kEdge + 3;
      s.Text(face_, x, baseline, plain, ink);
      if (underline != std::string::npos) {
        s.Text(face_, x + faces_.Width(face_, std::string_view(plain).substr(0, underline)),
               baseline, "_", ink);
      }
      if (!item.shortcut.empty()) {
        const auto [mods, key] = Split(item.shortcut);
        if (key.size() <= 4) {
          s.Text(face_, kEdge + inner - keys_width_ - faces_.Width(face_, mods), baseline, mods,
                 ink);
          s.Text(face_, kEdge + inner - keys_width_, baseline, key, ink);
        } else {
          s.Text(face_, kEdge + inner - 4 - faces_.Width(face_, item.shortcut), baseline,
                 item.shortcut, ink);
        }
      }
      if (item.divider) {
        const int line = y + h + (kLeading - 2) / 2;
        s.Fill(TRect{kEdge - 1, line, w - kEdge + 2, line + 1}, kDark3);
        s.Fill(TRect{kEdge - 1, line + 1, w - kEdge + 2, line + 2}, kLight3);
      }
    }
  }

  Menu& menu_;
  Faces& faces_;
  Face face_;
  std::vector<MenuItem> items_;
  int item_height_, keys_width_;
  int selected_ = -1;
  bool pressed_inside_ = false, moved_ = false;
};

Menu::Menu(State& state, Faces& faces, const Face& face, std::vector<MenuItem> items, int x_root,
           int y_root)
    : state_(state) {
  // The sizes the items need: the widest label, and the shortcuts' widest
  // modifiers and keys.
  int labels = 0, mods_width = 0, keys_width = 0;
  for (const MenuItem& item : items) {
    std::size_t at = 0;
    labels = std::max(labels, faces.Width(face, Plain(item.label, &at)));
    if (item.shortcut.empty()) continue;
    const auto [mods, key] = Split(item.shortcut);
    if (key.size() <= 4) {
      mods_width = std::max(mods_width, faces.Width(face, mods));
      keys_width = std::max(keys_width, faces.Width(face, key) + 4);
    } else {
      const int whole = faces.Width(face, item.shortcut) + 4;
      if (whole > mods_width + keys_width) mods_width = whole - keys_width;
    }
  }
  const int item_height = face.Height() + kLeading;
  const int w = labels + keys_width + mods_width + 2 * kEdge + 7;
  const int count = static_cast<int>(items.size());
  const int h = (count ? item_height * count - kLeading : 0) + 2 * kEdge + 3;
  const int screen_w = DisplayWidth(state.display, state.screen);
  const int screen_h = DisplayHeight(state.display, state.screen);
  int x = std::clamp(x_root, 0, std::max(screen_w - w, 0));
  int y = y_root;
  if (y + h > screen_h && y - h >= 0) y = y - h + item_height + kEdge;
  window_ = std::make_unique<Window>(*this, state, faces, face, std::move(items),
                                     TRect{x, y, x + w, y + h}, item_height, keys_width);
  window_->Map();
  // The pointer and the keys are the menu's until it closes, over our own
  // windows too (a press on the form closes the menu, and is spent). Asked
  // of the server only; a grab refused (another client holds one) leaves the
  // menu open, closed by its own keys or a press on it.
  XGrabPointer(state.display, window_->Id(), False,
               ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, None, None, CurrentTime);
  XGrabKeyboard(state.display, window_->Id(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XFlush(state.display);
  g_open.push_back(this);
}

Menu::~Menu() {
  g_open.erase(std::remove(g_open.begin(), g_open.end(), this), g_open.end());
  state_.loop.Cancel(done_);
  if (open_) {
    XUngrabPointer(state_.display, CurrentTime);
    XUngrabKeyboard(state_.display, CurrentTime);
  }
  window_.reset();
}

void Menu::SetEnabled(std::size_t index, bool enabled) {
  if (!window_ || index >= window_->Items().size()) return;
  window_->Items()[index].enabled = enabled;
  window_->Refresh();
}

void Menu::Close() { Finish(-1); }

void Menu::CloseAll() {
  for (Menu* menu : std::vector<Menu*>(g_open)) menu->Close();
}

void Menu::Finish(int picked) {
  if (!open_) return;
  open_ = false;
  XUngrabPointer(state_.display, CurrentTime);
  XUngrabKeyboard(state_.display, CurrentTime);
  window_->Unmap();
  std::function<void()> action;
  if (picked >= 0) action = window_->Items()[static_cast<std::size_t>(picked)].action;
  // From the loop, not from inside the menu's own event: the owner may
  // delete the menu in on_closed, and the action may open a box.
  done_ = state_.loop.After(0, [this, action] {
    done_ = 0;
    std::function<void()> closed = on_closed;
    if (closed) closed();  // may delete this
    if (action) action();
  });
}

}  // namespace bq::x11
