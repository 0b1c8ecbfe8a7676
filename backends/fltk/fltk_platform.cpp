// FLTK's message loop and timers, the error box, and the glue to the desktop
// (the x11_* files) and system (backends/posix) services. Every way the
// window can end from outside (the manager's close, a destroy by another
// client, SIGTERM, SIGINT, SIGHUP) is the form's own close.
#include "backends/fltk/fltk_platform.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/fltk/fltk_controls.h"
#include "backends/fltk/fltk_error_box.h"
#include "backends/fltk/fltk_form_peer.h"
#include "backends/fltk/fontconfig_start.h"
#include "backends/fltk/x11_desktop.h"
#include "backends/fltk/x11_display.h"
#include "backends/fltk/x11_guard.h"
#include "backends/fltk/x11_hang_watch.h"
#include "backends/fltk/x11_window.h"
#include "backends/posix/close_signals.h"
#include "backends/posix/posix_system.h"
#include "canvas/glyph_cache.h"
#include "canvas/memory_canvas.h"
#include "forms/forms.h"
#include "text/paths.h"
#include "ui/launch_settings.h"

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

// A close from outside: the error box, if it is up, goes first (its loop
// would hold the close), then the main form closes as a close request would
// close it: the foreground goes back, nothing is written, the loop ends.
void CloseFromOutside() {
  if (Fl_Window* box = Fl::modal()) box->hide();
  if (Application && Application->MainForm()) Application->MainForm()->Close();
}

void OnWindowDestroyed(Fl_Window& window) {
  if (window.modal()) {
    window.hide();  // only the error box: the challenge stays
  } else {
    CloseFromOutside();
  }
}

// FLTK reads its options (Fl::option) from ~/.fltk/fltk.org/fltk.prefs at
// their first use (a tooltip, a key in the answer field) and, when the file
// is not there, writes it with an empty group: a file in the user's home
// that nothing asked for. Where there is none to read, the options are read
// once now, with HOME naming a folder that cannot exist, so that the write
// fails: the options are the same defaults either way. Before fontconfig's
// thread begins: no thread may read the environment while it changes.
void ReadToolkitOptionsWithoutWriting() {
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return;
  const std::string saved = home;
  struct stat info {};
  if (::stat((saved + "/.fltk/fltk.org/fltk.prefs").c_str(), &info) == 0) return;
  ::setenv("HOME", "/dev/null/no-home", 1);
  Fl::option(Fl::OPTION_ARROW_FOCUS);
  ::setenv("HOME", saved.c_str(), 1);
}

}  // namespace

// The folder is found and opened before anything else can happen: the answer
// goes there, or nowhere, whatever becomes of the name later.
FltkPlatform::FltkPlatform() : program_(posix::FindProgram()) {
  files_.AnchorTo(std::string(FolderPart(program_.path, PathSeparators())),
                  std::move(program_.folder));
  // From the first moment: a signal that comes before the window is up
  // closes it as soon as the loop runs.
  close_signals_ = posix::InstallCloseSignals();
}

FltkPlatform::~FltkPlatform() {
  // The last requests (the hand-back of the foreground) must reach the server
  // before the process takes the connection down.
  x11::Sync();
}

CannotShow FltkPlatform::Connect() {
  Fl::fatal = OnFatal;
  // FLTK draws its text with Xft, which shares fontconfig with the canvas.
  canvas::GlyphCache::KeepFontconfig();
  ReadToolkitOptionsWithoutWriting();
  std::string error;
  if (!x11::OpenDisplay(connection_, &error)) return {CannotShow::kNoDisplay, error};
  connection_ = nullptr;
  // Overlaps the atoms, the form, FLTK's opening of the display and the
  // manager's map. Begun before the connection, it slowed the connection (on
  // a busy machine it takes a core the server would have used) and so put off
  // the timer.
  StartFontconfig();
  x11::InternAtoms();
  ppi_ = x11::ScreenPixelsPerInch();
  x11::WatchForDestroyedWindows(OnWindowDestroyed);
  x11::KeepInstanceSelection();
  if (close_signals_ >= 0) Fl::add_fd(close_signals_, FL_READ, OnCloseSignal, this);
  return {};
}

// fontconfig has been loading while the window was made and mapped. With no
// font to draw with, FLTK would end the program with code 1 at the first
// caption it draws; a close signal while waiting is the user's ending.
CannotShow FltkPlatform::ReadyToShow() {
  const FontsOutcome& fonts = AwaitFontconfig();
  switch (fonts.state) {
    case FontsOutcome::kClosed:
      return {CannotShow::kClosed, {}};
    case FontsOutcome::kNone:
      return {CannotShow::kNoFont, fonts.why};
    case FontsOutcome::kReady:
      break;
  }
  // The manager is still mapping the window: its first paint's faces open now.
  if (auto* window = dynamic_cast<FormWindow*>(Fl::first_window())) window->PrepareFirstPaint();
  return {};
}

// FLTK gets the display only where it needs it: the form, and its timer,
// are made before FLTK opens the input method and asks for the extensions.
std::unique_ptr<FormPeer> FltkPlatform::CreateFormPeer(TForm& form) {
  x11::OpenToolkit();
  return MakeFormPeer(form);
}

void FltkPlatform::OnCloseSignal(int, void*) {
  if (posix::TakeCloseRequest()) CloseFromOutside();
}

std::unique_ptr<TBitmap> FltkPlatform::CreateBitmap(int width, int height) {
  return std::make_unique<canvas::MemoryBitmap>(width, height, ppi_);
}

void FltkPlatform::TimerTick(void* data) {
  x11::LeftToolkit();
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

std::vector<TMonitor> FltkPlatform::Monitors() { return x11::Monitors(); }

void FltkPlatform::SetForegroundWindow(WindowHandle window) {
  x11::Activate(window, Fl::first_window());
}

InstanceGuard FltkPlatform::AcquireSingleInstance(const std::string& name) {
  // One question to the display; the connection it opened stays for Connect.
  std::string why;
  const InstanceGuard guard = x11::ClaimInstanceSelection(name, &connection_, &why);
  if (guard == InstanceGuard::Unavailable && !why.empty()) {
    std::fprintf(stderr, "Brimquell: %s; going on as if no other copy ran\n", why.c_str());
  }
  return guard;
}

std::string FltkPlatform::ModuleFileName() {
  // With no folder found, the name alone: the title still reads right, and
  // the answer file has nowhere to go (its writes fail, visibly).
  return program_.path.empty() ? std::string(program_invocation_short_name) : program_.path;
}

std::string FltkPlatform::ResultVariable() {
  const char* value = std::getenv(kResultVariable);
  return value ? value : "";
}

void FltkPlatform::ResultPathChosen(const std::string& path) {
  const std::string folder(FolderPart(path, PathSeparators()));
  if (folder == files_.Folder()) return;
  files_.AnchorTo(folder, posix::OpenFolder(folder));
}

std::uint32_t FltkPlatform::ReadClock() { return posix::MonotonicClock(); }

std::string FltkPlatform::SystemToUi(std::string_view text) const {
  return posix::Utf8ForDisplay(text);
}

}  // namespace bq::fltk
