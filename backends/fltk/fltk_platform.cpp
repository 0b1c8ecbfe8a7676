// FLTK's message loop and timers, the error box, and the glue to the desktop
// (x11_desktop) and system (backends/posix) services.
#include "backends/fltk/fltk_platform.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "backends/fltk/fltk_error_box.h"
#include "backends/fltk/fltk_form_peer.h"
#include "backends/fltk/fontconfig_start.h"
#include "backends/fltk/x11_desktop.h"
#include "backends/posix/posix_system.h"
#include "canvas/memory_canvas.h"
#include "forms/forms.h"

namespace bq::fltk {

namespace {

// FLTK's fatal handler (also reached when the X connection breaks) would end
// the program with code 1; ours ends with 0 like every other path, at once,
// since nothing can be drawn or reported any more.
[[noreturn]] void OnFatal(const char* format, ...) {
  std::fputs("Brimquell: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  ::_exit(0);
}

}  // namespace

FltkPlatform::FltkPlatform() = default;

FltkPlatform::~FltkPlatform() {
  // The last requests (the hand-back of the foreground) must reach the server
  // before the process takes the connection down.
  x11::Sync();
}

bool FltkPlatform::Connect(std::string* error) {
  Fl::fatal = OnFatal;
  // FLTK draws its text with Xft, which shares fontconfig with the canvas.
  canvas::GlyphCache::KeepFontconfig();
  if (!x11::OpenDisplay(error)) return false;
  ppi_ = x11::ScreenPixelsPerInch();
  // Overlaps the form, FLTK's opening of the display and the manager's map.
  // Begun before the connection, it slowed the connection (on a busy machine
  // it takes a core the server would have used) and so put off the timer.
  StartFontconfig();
  return true;
}

// FLTK gets the display only where it needs it: the form, and its timer,
// are made before FLTK opens the input method and asks for the extensions.
std::unique_ptr<FormPeer> FltkPlatform::CreateFormPeer(TForm& form) {
  x11::OpenToolkit();
  return MakeFormPeer(form);
}

std::unique_ptr<TBitmap> FltkPlatform::CreateBitmap(int width, int height) {
  return std::make_unique<canvas::MemoryBitmap>(width, height, ppi_);
}

void FltkPlatform::TimerTick(void* data) {
  auto* timer = static_cast<TTimer*>(data);
  // Re-armed first: a handler that turns the timer off removes this again.
  Fl::repeat_timeout(timer->Interval() / 1000.0, TimerTick, data);
  timer->TimerEvent();
}

void FltkPlatform::TimerChanged(TTimer& timer) {
  Fl::remove_timeout(TimerTick, &timer);
  if (timer.Enabled() && timer.Interval() > 0) {
    Fl::add_timeout(timer.Interval() / 1000.0, TimerTick, &timer);
  }
}

void FltkPlatform::RunMessageLoop() {
  // A Terminate that came first (a close during start-up) ends it at once.
  if (!terminated_) x11::OpenToolkit();
  while (!terminated_) Fl::wait(1e20);
}

void FltkPlatform::Terminate() { terminated_ = true; }

void FltkPlatform::ShowErrorDialog(const std::string& title, const std::string& text) {
  x11::OpenToolkit();
  ShowErrorBox(title, text, ppi_);
}

WindowHandle FltkPlatform::GetForegroundWindow() { return x11::ActiveWindow(); }

std::optional<TRect> FltkPlatform::GetWindowRect(WindowHandle window) {
  return x11::OuterRect(window);
}

TRect FltkPlatform::PrimaryWorkArea() {
  x11::OpenToolkit();
  int x = 0, y = 0, w = 0, h = 0;
  Fl::screen_xywh(x, y, w, h, 0);
  return x11::WorkArea(TRect{x, y, x + w, y + h});
}

void FltkPlatform::SetForegroundWindow(WindowHandle window) {
  x11::Activate(window, Fl::first_window());
}

InstanceGuard FltkPlatform::AcquireSingleInstance(const std::string& name) {
  // Named for the display the program is for, read before any connection is
  // made, so that a second copy ends without touching the X server.
  const std::string dir = posix::LockDirectory(std::getenv("XDG_RUNTIME_DIR"),
                                               std::getenv("TMPDIR"), ::geteuid(), name);
  if (dir.empty()) return InstanceGuard::Unavailable;
  return lock_.Acquire(dir + "/" + posix::LockFileName(name, x11::DisplayName()));
}

std::string FltkPlatform::ModuleFileName() { return posix::ExecutablePath(); }

std::uint32_t FltkPlatform::ReadClock() { return posix::MonotonicClock(); }

std::string FltkPlatform::SystemToUi(std::string_view text) const {
  return posix::Utf8ForDisplay(text);
}

}  // namespace bq::fltk
