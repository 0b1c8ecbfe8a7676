// The start-up in the order the core asks for it, the loop, the timers, the
// error box, and the glue to the desktop (x11_desktop.h, x11_window_actions.h)
// and system (backends/posix) services. Every way the window can end from
// outside (the manager's close, a destroy by another client, SIGTERM, SIGINT,
// SIGHUP) is the form's own close.
#include "backends/x11/x11_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "backends/posix/close_signals.h"
#include "backends/x11/x11_atspi.h"
#include "backends/x11/fonts_start.h"
#include "backends/x11/x11_desktop.h"
#include "backends/x11/x11_error_box.h"
#include "backends/x11/x11_form_peer.h"
#include "backends/x11/x11_guard.h"
#include "backends/x11/x11_menu.h"
#include "backends/x11/x11_widget.h"
#include "backends/x11/x11_window_actions.h"
#include "canvas/glyph_cache.h"
#include "canvas/memory_canvas.h"
#include "forms/forms.h"
#include "text/paths.h"
#include "ui/launch_settings.h"

namespace bq::x11 {

namespace {

// In the user's cache folder: the faces fontconfig chose, kept for the next
// start (canvas::FaceAnswers).
constexpr char kFaceAnswersFile[] = "brimquell-faces";

// Xlib reads the compose table of the user's locale each time an input method
// opens: a UTF-8 locale's has 5,700 lines, 10 ms and more, which the first
// keys would wait for. It keeps the parsed table in a cache only in a folder
// the user has made (~/.compose-cache) or one XCOMPOSECACHE names, and never
// for root (then it looks in a system folder alone). Without either, the
// program offers a folder of its own in the user's cache, made private as
// Xlib wants it; Xlib checks each cached table against its file and reads it
// again when the file has changed.
void OfferComposeCache() {
  if (::geteuid() == 0) return;
  if (const char* set = std::getenv("XCOMPOSECACHE"); set && *set) return;
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return;
  struct stat info {};
  if (::stat((std::string(home) + "/.compose-cache").c_str(), &info) == 0) return;
  const std::string base = posix::UserCacheFolder();
  if (base.empty()) return;
  const std::string folder = base + "/brimquell-compose";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  ::setenv("XCOMPOSECACHE", folder.c_str(), 0);
}

// Xlib reads the user's compose file on the window's thread, as its own input
// method opens: the one XCOMPOSEFILE names, else the first of ~/.XCompose and
// $XDG_CONFIG_HOME/XCompose (~/.config/XCompose) it can open, else the
// locale's. One that is not a regular file (a FIFO no one writes, /dev/zero)
// would hold that thread for good: no image, no keys, no close. Xlib then
// reads an empty file in its place: the compose sequences are lost, typing
// goes on.
void GiveUpComposeFileThatMayNeverEnd() {
  std::string path;
  if (const char* named = std::getenv("XCOMPOSEFILE")) {
    path = named;
  } else {
    const char* home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::vector<std::string> tried;
    if (home) tried.push_back(std::string(home) + "/.XCompose");
    if (xdg && *xdg) {
      tried.push_back(std::string(xdg) + "/XCompose");
    } else if (home) {
      tried.push_back(std::string(home) + "/.config/XCompose");
    }
    for (const std::string& name : tried) {
      if (::access(name.c_str(), R_OK) == 0) {
        path = name;
        break;
      }
    }
  }
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return;
  std::fprintf(stderr,
               "Brimquell: the compose file %s is not a regular file; typing goes on without "
               "its sequences\n",
               path.c_str());
  ::setenv("XCOMPOSEFILE", "/dev/null", 1);
}

}  // namespace

// The folder is found and opened before anything else can happen: the answer
// goes there, or nowhere, whatever becomes of the name later.
X11Platform::X11Platform(posix::ProgramLocation program) : program_(std::move(program)) {
  files_.AnchorTo(std::string(FolderPart(program_.path, PathSeparators())),
                  std::move(program_.folder));
  // From the first moment: a signal that comes before the loop watches the
  // pipe ends the program at once (nothing is shown, nothing to lose).
  close_signals_ = posix::InstallCloseSignals();
}

X11Platform::~X11Platform() {
  // The last requests (the hand-back of the foreground) must reach the server
  // before the process takes the connection down.
  if (state_.display) XSync(state_.display, False);
  faces_.reset();
  SaveFaceAnswers();
}

InstanceGuard X11Platform::AcquireSingleInstance(const std::string& name) {
  // Xlib's own locks first of all, before any thread, as Xlib asks of a
  // program whose threads call it: the input method server's side speaks
  // Xlib on a thread of its own (its connection is its own, Xlib's tables,
  // the quarks among them, are the process's).
  XInitThreads();
  // One question to the display; the connection it opened stays for Connect.
  auto guard = std::make_unique<Guard>();
  std::string why;
  const InstanceGuard result = guard->Claim(name, &connection_, &why);
  if (result == InstanceGuard::Unavailable && !why.empty()) {
    std::fprintf(stderr, "Brimquell: %s; going on as if no other copy ran\n", why.c_str());
  }
  if (result == InstanceGuard::Acquired) state_.guard = std::move(guard);
  // fontconfig's set-up is what the prompt waits for longest: it is begun
  // as soon as this copy is known to go on, beside the connection's set-up,
  // the form and the map (a second copy, which ends now, never pays for
  // it). Xft draws with fontconfig, which it shares with the canvas. The
  // input method follows the user's character type, which picks the compose
  // table and the encoding the method hands text back in; only LC_CTYPE:
  // numbers, messages and the rest stay in the C locale. Both set before
  // the thread begins: no thread may run beside setlocale, nor beside a
  // change of the environment.
  if (result != InstanceGuard::AlreadyRunning) {
    canvas::GlyphCache::KeepFontconfig();
    std::setlocale(LC_CTYPE, "");
    OfferComposeCache();
    // Told only where a window is to come.
    if (connection_) GiveUpComposeFileThatMayNeverEnd();
    const std::string cache = connection_ ? posix::UserCacheFolder() : std::string();
    StartFontconfig(cache.empty() ? cache : cache + "/" + kFaceAnswersFile);
  }
  return result;
}

CannotShow X11Platform::Connect() {
  std::string error;
  if (!x11::Connect(state_, connection_, &error)) return {CannotShow::kNoDisplay, error};
  connection_ = nullptr;
  // fontconfig's thread (begun once the guard let this copy go on) overlaps
  // the form, the map and the manager's work; Xft's first face waits for it
  // (ReadyToShow).
  faces_ = std::make_unique<Faces>(state_);
  state_.layout = FollowLayout(state_, [] { TellFormsMonitorsChanged(); });
  state_.loop.Watch(close_signals_, [this] {
    if (posix::TakeCloseRequest()) CloseFromOutside();
  });
  posix::TakeCloseSignalsAsRequests();
  return {};
}

// fontconfig has been loading while the window was made and mapped. With no
// font to draw with nothing can be shown; a close signal while waiting is
// the user's ending.
CannotShow X11Platform::ReadyToShow() {
  const FontsOutcome& fonts = AwaitFontconfig();
  switch (fonts.state) {
    case FontsOutcome::kClosed:
      return {CannotShow::kClosed, {}};
    case FontsOutcome::kNone:
      return {CannotShow::kNoFont, fonts.why};
    case FontsOutcome::kReady:
      break;
  }
  // The manager is still mapping the window: its first paint is drawn now.
  if (main_peer_) main_peer_->PrepareFirstPaint();
  return {};
}

std::unique_ptr<FormPeer> X11Platform::CreateFormPeer(TForm& form) {
  auto peer = MakeFormPeer(state_, *faces_, form);
  if (Application && Application->MainForm() == &form) {
    main_peer_ = peer.get();
    TopLevel& window = peer->Window();
    window.on_destroyed = [this] { CloseFromOutside(); };
    // Screen readers are looked for once the first paint is on screen: an
    // ordinary start asks the server one property and loads nothing.
    const FieldWidget* field = peer->Field();
    window.on_painted = [this, &form, &window, field, painted = std::move(window.on_painted)] {
      if (painted) painted();
      const std::string bus = AccessibilityBusAddress(state_);
      if (!bus.empty() && !state_.accessibility) {
        state_.accessibility = StartAccessibility(state_, bus, form, window, field);
      }
    };
  }
  return peer;
}

void X11Platform::CloseFromOutside() {
  Menu::CloseAll();
  if (error_box_) error_box_->Dismiss();
  if (Application && Application->MainForm()) Application->MainForm()->Close();
}

std::unique_ptr<TBitmap> X11Platform::CreateBitmap(int width, int height) {
  return std::make_unique<canvas::MemoryBitmap>(width, height, state_.ppi);
}

void X11Platform::ArmTimer(TTimer& timer) {
  timers_[&timer] = state_.loop.After(timer.Interval(), [this, &timer] {
    // Re-armed first: a handler that turns the timer off cancels this again.
    ArmTimer(timer);
    timer.TimerEvent();
  });
}

void X11Platform::TimerChanged(TTimer& timer) {
  auto it = timers_.find(&timer);
  if (it != timers_.end()) {
    state_.loop.Cancel(it->second);
    timers_.erase(it);
  }
  if (timer.Enabled() && timer.Interval() > 0) ArmTimer(timer);
}

void X11Platform::RunMessageLoop() {
  // A Terminate that came first (a close during start-up) ends it at once.
  while (!terminated_) state_.loop.Turn(state_);
  // Before the form goes: it describes the form.
  state_.accessibility.reset();
}

void X11Platform::ShowErrorDialog(const std::string& title, const std::string& text) {
  if (!state_.display || !faces_ || AwaitFontconfig().state != FontsOutcome::kReady) {
    // Nothing can be drawn: the message goes where a terminal may see it.
    std::fprintf(stderr, "Brimquell: %s: %s\n", title.c_str(), text.c_str());
    return;
  }
  const Window owner = main_peer_ ? main_peer_->Window().Id() : None;
  ErrorBox box(state_, *faces_, title, text, owner);
  error_box_ = &box;
  TopLevel* const outer = std::exchange(state_.modal, &box.Top());
  // The one loop goes on: the form's own windows still paint, and a close
  // from outside takes the box down with the form.
  while (box.Open() && !terminated_) state_.loop.Turn(state_);
  state_.modal = outer;
  error_box_ = nullptr;
}

WindowHandle X11Platform::GetForegroundWindow() { return ActiveWindow(state_); }

std::optional<TRect> X11Platform::GetWindowRect(WindowHandle window) {
  return OuterRect(state_, window);
}

std::vector<TMonitor> X11Platform::Monitors() { return x11::Monitors(state_); }

void X11Platform::SetForegroundWindow(WindowHandle window) {
  Activate(state_, window, main_peer_ ? main_peer_->Window().Id() : None);
}

std::string X11Platform::ModuleFileName() {
  // With no folder found, the name alone: the title still reads right, and
  // the answer file has nowhere to go (its writes fail, visibly).
  return program_.path.empty() ? std::string(program_invocation_short_name) : program_.path;
}

std::string X11Platform::ResultVariable() {
  const char* value = std::getenv(kResultVariable);
  return value ? value : "";
}

void X11Platform::ResultPathChosen(const std::string& path) {
  const std::string folder(FolderPart(path, PathSeparators()));
  if (folder == files_.Folder()) return;
  files_.AnchorTo(folder, posix::OpenFolder(folder));
}

}  // namespace bq::x11
