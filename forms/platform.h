// What a backend provides: the native side of a shown form, the message loop,
// the error dialog, timers and bitmaps, the desktop services and the system
// services. One Platform object lives for the whole process.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/canvas.h"
#include "forms/types.h"

namespace bq {

class FileOps;
class TControl;
class TEdit;
class TForm;
class TTimer;
class TWinControl;

// The native side of one form, created when the form is first shown.
class FormPeer {
 public:
  virtual ~FormPeer() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // A property of `control` (caption, colour, bounds) changed after the form was shown.
  virtual void ControlChanged(TControl& control) = 0;
  // The control's look changed (the image's picture, a button's state): repaint it.
  virtual void Invalidate(TControl& control) = 0;
  virtual void SetFocus(TWinControl& control) = 0;
  virtual std::string EditText(const TEdit& edit) const = 0;
  virtual void SetEditText(TEdit& edit, const std::string& text) = 0;
  // A mouse button is down on the form (its press is being reported): free the
  // press's own hold on the pointer and let the system move the window with
  // the mouse until the button is let go.
  virtual void BeginUserMove() = 0;
  // Where the window's top-left corner is on the screen now: the user may
  // have moved it since the form last placed it.
  virtual TPoint ScreenOrigin() const = 0;
};

// What a backend found that leaves nothing to show. The start-up alone decides
// what follows (app/startup.cpp); a backend only says what it found.
struct CannotShow {
  enum Reason {
    kNone,       // a window can be shown
    kNoDisplay,  // nothing to show a window on
    kNoFont,     // no font to draw the window's text with
    kClosed,     // a close request came while the backend was getting ready
  } reason = kNone;
  // What was found, in a few words of the backend's own (the display asked
  // for, why the fonts failed); may be empty.
  std::string detail;

  explicit operator bool() const { return reason != kNone; }
};

enum class InstanceGuard {
  Acquired,        // we are the only copy
  AlreadyRunning,  // another copy holds the guard: end at once
  Unavailable,     // the guard could not be set up; go on as if alone
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- the connection to the windowing system, made once by the start-up after
  // the instance guard and before any form: kNoDisplay when there is nothing
  // to show a window on.
  virtual CannotShow Connect() = 0;
  // Asked once, by the start-up, when the main form has just been shown and
  // before the message loop: what the backend was still getting ready while
  // the window was made (the Linux program's fonts). Any reason ends the
  // program before the window draws.
  virtual CannotShow ReadyToShow() { return {}; }

  // --- forms, timers, bitmaps, the message loop, the error dialog
  virtual std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) = 0;
  virtual std::unique_ptr<TBitmap> CreateBitmap(int width, int height) = 0;
  // The timer's Enabled or Interval changed, or it is going away (Enabled false).
  virtual void TimerChanged(TTimer& timer) = 0;
  virtual void RunMessageLoop() = 0;
  virtual void Terminate() = 0;
  // Modal message box with an error icon; `title` is spelt as the module path
  // is (the application's title comes from it), `text` is a system string.
  virtual void ShowErrorDialog(const std::string& title, const std::string& text) = 0;
  virtual int ScreenPixelsPerInch() = 0;

  // --- desktop services
  virtual WindowHandle GetForegroundWindow() = 0;
  // The outer rectangle of `window` in screen pixels; nullopt when there is no
  // usable window (none, the desktop itself, gone, unreadable).
  virtual std::optional<TRect> GetWindowRect(WindowHandle window) = 0;
  // The monitors a window of ours can be shown on, the primary one among them
  // (on X: those of the screen the program is on). Never empty. When they or
  // their work areas change, the backend tells each shown form
  // (TForm::MonitorsChangedEvent), which asks again.
  virtual std::vector<TMonitor> Monitors() = 0;
  // Hands the foreground to `window`; does nothing when it is 0 or gone.
  virtual void SetForegroundWindow(WindowHandle window) = 0;

  // --- system services
  // Asked once, by the start-up before Connect: a second copy must end before
  // anything is created. It may open the connection that Connect then takes
  // over (the Linux guard is a selection on the display itself); the guard is
  // held until the platform goes.
  virtual InstanceGuard AcquireSingleInstance(const std::string& name) = 0;
  // The full path of the running program's own file, spelt as Files() takes
  // paths: UTF-8 on Windows (from the wide name, never through the ANSI code
  // page, which cannot hold every name), the system's own bytes elsewhere.
  virtual std::string ModuleFileName() = 0;
  // The raw value of the environment variable BRIMQUELL_RESULT, spelt as
  // ModuleFileName is (UTF-8 from the wide variable on Windows); empty when
  // it is unset. What it means is the start-up's to decide.
  virtual std::string ResultVariable() = 0;
  // Told once by the start-up, before Connect, where the answer will be
  // written. A backend that opens the answer's folder once, at start, so that
  // a folder swapped later cannot send the answer elsewhere (Linux), opens
  // that one now when it is not the program's own.
  virtual void ResultPathChosen(const std::string& path) { (void)path; }
  // Characters that end a folder in a path ("\\/" on Windows, "/" elsewhere).
  virtual std::string_view PathSeparators() const = 0;
  // The reseed clock: the high-resolution counter's low 32 bits, or a millisecond tick.
  virtual std::uint32_t ReadClock() = 0;
  virtual TextEncoding SystemEncoding() const = 0;
  // Between the system's 8-bit strings and the UTF-8 that widgets show.
  virtual std::string SystemToUi(std::string_view text) const = 0;
  virtual std::string UiToSystem(std::string_view text) const = 0;
  virtual FileOps& Files() = 0;
};

}  // namespace bq
