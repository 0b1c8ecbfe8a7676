// The widgets and the windows that hold them. A widget is a rectangle of its
// window that paints itself into the window's surface and is handed the
// pointer, the keys and the focus; the window routes its X events to them
// (the press to the widget under the pointer, which keeps the pointer until
// the release; the keys to the focused one) and repaints what was
// invalidated once the events at hand are handled, before the loop waits.
#pragma once
// The widget layer first: X's macros (None, Bool) would spoil its names.
#include "forms/forms.h"

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/x11/x11_draw.h"
#include "forms/types.h"

namespace bq::x11 {

struct State;
class TopLevel;

// A pointer event, in the widget's own coordinates (x, y) and the root's.
struct Pointer {
  int x = 0, y = 0;
  int x_root = 0, y_root = 0;
  unsigned button = 0;  // 1 left, 2 middle, 3 right; 0 for a motion
  unsigned state = 0;   // the modifiers and buttons held (X's mask)
  Time time = CurrentTime;
  int clicks = 1;       // 2 for a double click, 3 for a triple one (a press)
  bool inside = true;   // (x, y) is inside the widget
};

class Widget {
 public:
  explicit Widget(const TRect& rect) : rect_(rect) {}
  virtual ~Widget() = default;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // In the window's coordinates.
  const TRect& Rect() const { return rect_; }
  void SetRect(const TRect& rect);
  TopLevel* Top() const { return top_; }
  // Paints it again before the loop next waits.
  void Invalidate();

  // Paints the whole of Rect() (the surface is clipped to it).
  virtual void Paint(Surface& surface) = 0;
  virtual void Press(const Pointer&) {}
  virtual void Release(const Pointer&) {}
  // The press on it will get no release: another grab took the pointer (a
  // menu of ours, the manager's move).
  virtual void PressLost() {}
  // The pointer moved while a button pressed on this widget is held.
  virtual void Drag(const Pointer&) {}
  // The pointer moved over it with no button held.
  virtual void Hover(const Pointer&) {}
  virtual void Enter() {}
  virtual void Leave() {}
  // A key for the focused widget; true when it was used.
  virtual bool Key(XKeyEvent&) { return false; }
  virtual void GotFocus() {}
  virtual void LostFocus() {}

  // The tooltip shown when the pointer rests on it; empty for none.
  std::string hint;

 private:
  friend class TopLevel;
  TRect rect_;
  TopLevel* top_ = nullptr;
  bool dirty_ = true;
};

// A top-level window of ours with its widgets, painted through a back pixmap.
class TopLevel {
 public:
  // Made, not mapped. A popup (a menu, a tooltip) is override-redirect: no
  // manager frames or places it.
  TopLevel(State& state, const TRect& bounds, Rgb background, bool popup);
  virtual ~TopLevel();
  TopLevel(const TopLevel&) = delete;
  TopLevel& operator=(const TopLevel&) = delete;

  State& state() const { return state_; }
  Window Id() const { return window_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  Surface& surface() { return *surface_; }

  // The window owns its widgets; they paint in the order they were added
  // (a parent before what lies on it) and the last one added under the
  // pointer takes a press.
  template <class W>
  W* Add(std::unique_ptr<W> widget) {
    W* raw = widget.get();
    Adopt(std::move(widget));
    return raw;
  }
  void InvalidateAll();
  // Paints what was invalidated and shows it; the loop calls it each turn.
  void PaintPending();
  void HandleEvent(XEvent& event);

  void SetFocus(Widget* widget);
  Widget* Focused() const { return focus_; }
  // Whether the window has the X keyboard focus, and whether it ever had it.
  bool HasFocus() const { return has_focus_; }
  bool HadFocus() const { return had_focus_; }
  bool Mapped() const { return mapped_; }
  bool Painted() const { return painted_; }
  // Runs `task` once the first paint is on screen, on the loop's next turn
  // (so that the paint reaches the server first): what the person does not
  // see yet waits for what they do.
  void WhenPainted(std::function<void()> task);
  void Map();
  void Unmap();
  void Resize(int width, int height);

  // A press at (x_root, y_root) with `button` moves the window with the
  // pointer until it is let go: by the manager once it moves (when
  // `by_manager`), else by the window itself.
  void BeginDrag(int x_root, int y_root, int button, bool by_manager);
  // The last press on the window (its root coordinates and button).
  const Pointer& LastPress() const { return last_press_; }
  // Where the window was asked to be (the drag's start).
  void NoteOrigin(int x, int y) { origin_x_ = x, origin_y_ = y; }

  // The manager's close button (WM_DELETE_WINDOW).
  std::function<void()> on_close;
  // Another client destroyed the window.
  std::function<void()> on_destroyed;
  // The first paint is on screen.
  std::function<void()> on_painted;
  // The pointer rests on a new widget (null: on none, or it left).
  std::function<void(Widget*)> on_hover;
  // Any press, before the widget under it has it (a tooltip goes).
  std::function<void()> on_press;
  // A key, before the focused widget has it; true when it was used there.
  std::function<bool(XKeyEvent&)> on_key;

 protected:
  // A press outside every widget, or an event no widget takes; for windows
  // that are more than their widgets (a menu's grab).
  virtual bool TakeEvent(XEvent&) { return false; }

 private:
  friend class Widget;
  void Adopt(std::unique_ptr<Widget> widget);
  Widget* WidgetAt(int x, int y) const;
  Pointer PointerFor(const Widget& w, int x, int y, int x_root, int y_root, unsigned button,
                     unsigned state, Time time) const;
  void SetHover(Widget* widget);
  void NotePainted();
  void LosePress();
  void DragTo(int x_root, int y_root);

  State& state_;
  Window window_ = None;
  int width_, height_;
  Rgb background_ = 0;
  std::unique_ptr<Surface> surface_;
  std::vector<std::unique_ptr<Widget>> widgets_;
  std::vector<TRect> damage_;  // what the window needs shown again (exposes)
  Widget* pressed_ = nullptr;
  unsigned pressed_button_ = 0;
  Widget* hover_ = nullptr;
  Widget* focus_ = nullptr;
  bool has_focus_ = false, had_focus_ = false, mapped_ = false, destroyed_ = false;
  bool drawn_ = false;    // the back pixmap holds a whole paint
  bool painted_ = false;  // and it has been on the mapped window
  std::vector<std::function<void()>> when_painted_;
  // The clicks so far, for double and triple ones.
  Time last_press_time_ = 0;
  int last_press_x_ = -100, last_press_y_ = -100, clicks_ = 0;
  unsigned last_button_ = 0;
  struct Drag {
    bool active = false, by_manager = false;
    int pointer_x = 0, pointer_y = 0, window_x = 0, window_y = 0, button = 0;
  } drag_;
  int origin_x_ = 0, origin_y_ = 0;
  Pointer last_press_;
};

}  // namespace bq::x11
