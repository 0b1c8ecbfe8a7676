// The routing of a window's events to its widgets, and its paints.
#include "backends/x11/x11_widget.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "backends/x11/x11_state.h"
#include "backends/x11/x11_window_actions.h"

namespace bq::x11 {

namespace {

// Two presses of one button this close in time and place count as one
// double click, three as a triple one.
constexpr Time kMultiClickMs = 400;
constexpr int kMultiClickPixels = 4;

bool Intersects(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool Contains(const TRect& r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

}  // namespace

void Widget::SetRect(const TRect& rect) {
  if (top_) top_->damage_.push_back(rect_);
  rect_ = rect;
  Invalidate();
}

void Widget::Invalidate() { dirty_ = true; }

TopLevel::TopLevel(State& state, const TRect& bounds, Rgb background, bool popup)
    : state_(state), width_(std::max(bounds.Width(), 1)), height_(std::max(bounds.Height(), 1)) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = background;  // the usual TrueColor pixel; painted over at once
  attributes.bit_gravity = NorthWestGravity;
  attributes.override_redirect = popup ? True : False;
  attributes.save_under = popup ? True : False;
  attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                          ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                          LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                          PropertyChangeMask;
  attributes.colormap = state.colormap;
  window_ = XCreateWindow(state.display, state.root, bounds.Left, bounds.Top, width_, height_, 0,
                          state.depth, InputOutput, state.visual,
                          CWBackPixel | CWBitGravity | CWOverrideRedirect | CWSaveUnder |
                              CWEventMask | CWColormap,
                          &attributes);
  surface_ = std::make_unique<Surface>(state, window_, width_, height_);
  background_ = background;
  // What no widget covers shows the window's colour from the first copy on.
  surface_->Fill(TRect{0, 0, width_, height_}, background_);
  state.windows.push_back(this);
}

TopLevel::~TopLevel() {
  auto& list = state_.windows;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  widgets_.clear();
  surface_.reset();
  ErrorTrap trap(state_.display);
  if (!destroyed_) XDestroyWindow(state_.display, window_);
  XFlush(state_.display);
}

void TopLevel::Adopt(std::unique_ptr<Widget> widget) {
  widget->top_ = this;
  widget->dirty_ = true;
  widgets_.push_back(std::move(widget));
}

void TopLevel::InvalidateAll() {
  for (auto& w : widgets_) w->dirty_ = true;
  damage_.push_back(TRect{0, 0, width_, height_});
}

void TopLevel::PaintPending() {
  // Also before the map: the first expose then only copies.
  if (destroyed_) return;
  // Everything under a widget that changed is painted again, in order: a
  // panel's fill would otherwise cover what lies on it.
  std::vector<TRect> dirty = damage_;
  for (auto& w : widgets_) {
    if (w->dirty_) dirty.push_back(w->rect_);
  }
  if (dirty.empty()) return;
  Surface& s = *surface_;
  for (auto& w : widgets_) {
    const bool hit = w->dirty_ || std::any_of(dirty.begin(), dirty.end(), [&](const TRect& r) {
                       return Intersects(r, w->rect_);
                     });
    w->dirty_ = false;
    if (!hit || w->rect_.Width() <= 0 || w->rect_.Height() <= 0) continue;
    s.Clip(w->rect_);
    w->Paint(s);
    dirty.push_back(w->rect_);
  }
  s.NoClip();
  if (mapped_) {
    for (const TRect& r : dirty) s.Show(r);
  }
  damage_.clear();
  drawn_ = true;
  NotePainted();
}

void TopLevel::NotePainted() {
  if (!mapped_ || !drawn_ || painted_) return;
  painted_ = true;
  if (on_painted) on_painted();
  for (auto& task : std::exchange(when_painted_, {})) state_.loop.After(0, std::move(task));
}

void TopLevel::WhenPainted(std::function<void()> task) {
  if (painted_) {
    state_.loop.After(0, std::move(task));
  } else {
    when_painted_.push_back(std::move(task));
  }
}

void TopLevel::Map() {
  XMapRaised(state_.display, window_);
}

void TopLevel::Unmap() {
  ErrorTrap trap(state_.display);
  XUnmapWindow(state_.display, window_);
  mapped_ = painted_ = false;
  SetHover(nullptr);
  pressed_ = nullptr;
  XFlush(state_.display);
}

void TopLevel::Resize(int width, int height) {
  width_ = std::max(width, 1), height_ = std::max(height, 1);
  XResizeWindow(state_.display, window_, width_, height_);
  surface_ = std::make_unique<Surface>(state_, window_, width_, height_);
  surface_->Fill(TRect{0, 0, width_, height_}, background_);
  InvalidateAll();
}

void TopLevel::SetFocus(Widget* widget) {
  if (widget == focus_) return;
  Widget* old = focus_;
  focus_ = widget;
  if (has_focus_ && old) old->LostFocus();
  if (has_focus_ && focus_) focus_->GotFocus();
}

Widget* TopLevel::WidgetAt(int x, int y) const {
  for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) {
    if (Contains((*it)->rect_, x, y)) return it->get();
  }
  return nullptr;
}

Pointer TopLevel::PointerFor(const Widget& w, int x, int y, int x_root, int y_root,
                             unsigned button, unsigned state, Time time) const {
  Pointer p;
  p.x = x - w.rect_.Left, p.y = y - w.rect_.Top;
  p.x_root = x_root, p.y_root = y_root;
  p.button = button, p.state = state, p.time = time;
  p.inside = Contains(w.rect_, x, y);
  return p;
}

void TopLevel::SetHover(Widget* widget) {
  if (widget == hover_) return;
  if (hover_) hover_->Leave();
  hover_ = widget;
  if (hover_) hover_->Enter();
  if (on_hover) on_hover(hover_);
}

void TopLevel::LosePress() {
  drag_.active = false;
  if (Widget* w = std::exchange(pressed_, nullptr)) w->PressLost();
}

void TopLevel::BeginDrag(int x_root, int y_root, int button, bool by_manager) {
  Window child = None;
  int x = origin_x_, y = origin_y_;
  {
    ErrorTrap trap(state_.display);
    XTranslateCoordinates(state_.display, window_, state_.root, 0, 0, &x, &y, &child);
  }
  drag_ = {true, by_manager, x_root, y_root, x, y, button};
}

void TopLevel::DragTo(int x_root, int y_root) {
  if (x_root == drag_.pointer_x && y_root == drag_.pointer_y) return;
  // The window follows the pointer; with a manager, only up to here.
  XMoveWindow(state_.display, window_, drag_.window_x + x_root - drag_.pointer_x,
              drag_.window_y + y_root - drag_.pointer_y);
  if (drag_.by_manager) {
    // The pointer moves with the button held: from here on the manager's
    // move, from where the window and the pointer are now (some managers
    // take the pointer's place when the move reaches them). Not at the press: a click that does not move would then have to
    // end a move the manager is already in, and some (xfwm4, icewm) take the
    // next key for that. The manager owns the pointer then, and this
    // button's release never comes: the press is forgotten.
    drag_.active = false;
    pressed_ = nullptr;
    StartWmMove(state_, window_, x_root, y_root, drag_.button);
  }
}

void TopLevel::HandleEvent(XEvent& event) {
  if (destroyed_) return;
  if (TakeEvent(event)) return;
  switch (event.type) {
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      damage_.push_back(TRect{e.x, e.y, e.x + e.width, e.y + e.height});
      mapped_ = true;
      // What the back pixmap holds goes straight back: nothing to paint
      // again but what was never painted.
      if (drawn_) {
        surface_->Show(damage_.back());
        damage_.pop_back();
        NotePainted();
      }
      break;
    }
    case MapNotify:
      mapped_ = true;
      break;
    case UnmapNotify:
      mapped_ = false;
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window != window_) break;
      destroyed_ = true;
      mapped_ = false;
      ForgetWindow(window_);
      if (on_destroyed) on_destroyed();
      return;  // the handler may have deleted this window
    case ClientMessage:
      if (event.xclient.message_type == state_[kWmProtocols] &&
          static_cast<Atom>(event.xclient.data.l[0]) == state_[kWmDeleteWindow]) {
        if (on_close) on_close();
        return;
      }
      break;
    case FocusIn:
      if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior) break;
      if (!has_focus_) {
        has_focus_ = had_focus_ = true;
        if (focus_) focus_->GotFocus();
      }
      break;
    case FocusOut:
      if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior) break;
      // A grab (a menu of ours) keeps the focus where it is.
      if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) break;
      if (has_focus_) {
        has_focus_ = false;
        if (focus_) focus_->LostFocus();
      }
      break;
    case KeyPress:
      // Either may close the window.
      if (on_key && on_key(event.xkey)) return;
      if (focus_) focus_->Key(event.xkey);
      return;
    case ButtonPress: {
      const XButtonEvent& e = event.xbutton;
      if (on_press) on_press();
      // A press with no button held before it: the release of an earlier one
      // never came here (a grab took it).
      if (pressed_ && !(e.state & (Button1Mask | Button2Mask | Button3Mask))) LosePress();
      if (pressed_) break;  // a second button while one is held: the first keeps it
      // The wheel is no press.
      if (e.button > 3) break;
      if (e.button == last_button_ && e.time - last_press_time_ < kMultiClickMs &&
          std::abs(e.x - last_press_x_) <= kMultiClickPixels &&
          std::abs(e.y - last_press_y_) <= kMultiClickPixels) {
        clicks_ = clicks_ % 3 + 1;
      } else {
        clicks_ = 1;
      }
      last_button_ = e.button, last_press_time_ = e.time;
      last_press_x_ = e.x, last_press_y_ = e.y;
      Widget* w = WidgetAt(e.x, e.y);
      if (!w) break;
      pressed_ = w;
      pressed_button_ = e.button;
      Pointer p = PointerFor(*w, e.x, e.y, e.x_root, e.y_root, e.button, e.state, e.time);
      p.clicks = clicks_;
      last_press_ = p;
      w->Press(p);  // may close the window
      return;
    }
    case ButtonRelease: {
      const XButtonEvent& e = event.xbutton;
      if (drag_.active && static_cast<int>(e.button) == drag_.button) drag_.active = false;
      if (!pressed_ || e.button != pressed_button_) break;
      Widget* w = std::exchange(pressed_, nullptr);
      const Pointer p = PointerFor(*w, e.x, e.y, e.x_root, e.y_root, e.button, e.state, e.time);
      // Where the pointer is now decides the hover again.
      Widget* under = Contains(TRect{0, 0, width_, height_}, e.x, e.y) ? WidgetAt(e.x, e.y)
                                                                        : nullptr;
      if (under != hover_) SetHover(under);
      w->Release(p);  // may close the window or open a box
      return;
    }
    case MotionNotify: {
      // Only the latest place matters.
      while (XCheckTypedWindowEvent(state_.display, window_, MotionNotify, &event)) {
      }
      const XMotionEvent& e = event.xmotion;
      if (drag_.active) {
        DragTo(e.x_root, e.y_root);
        break;
      }
      if (pressed_) {
        pressed_->Drag(PointerFor(*pressed_, e.x, e.y, e.x_root, e.y_root, 0, e.state, e.time));
        break;
      }
      Widget* w = WidgetAt(e.x, e.y);
      SetHover(w);
      if (w) w->Hover(PointerFor(*w, e.x, e.y, e.x_root, e.y_root, 0, e.state, e.time));
      break;
    }
    case EnterNotify:
      if (!pressed_) SetHover(WidgetAt(event.xcrossing.x, event.xcrossing.y));
      break;
    case LeaveNotify:
      // Another grab took the pointer: the press held here gets no release.
      if (event.xcrossing.mode == NotifyGrab) LosePress();
      if (!pressed_) SetHover(nullptr);
      break;
    default:
      break;
  }
}

}  // namespace bq::x11
