// The Linux program's Platform on X11 itself: our own windows, loop and
// timers on Xlib (x11_state.h), the memory canvas for bitmaps, POSIX for the
// system services (the program's folder, the clock, files, the close signals).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "backends/posix/posix_file_ops.h"
#include "backends/posix/posix_system.h"
#include "backends/x11/x11_draw.h"
#include "backends/x11/x11_state.h"
#include "forms/platform.h"

namespace bq::x11 {

class ErrorBox;
class X11FormPeer;

class X11Platform : public Platform {
 public:
  // `program`: the program's own file and folder, found once by the entry.
  explicit X11Platform(posix::ProgramLocation program);
  ~X11Platform() override;
  // The X display: the connection the instance guard made, or a new one when
  // the guard made none; kNoDisplay naming the display when there is none.
  CannotShow Connect() override;
  // Waits for fontconfig: kNoFont when there is no font to draw with, kClosed
  // when a close signal came first.
  CannotShow ReadyToShow() override;

  std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) override;
  std::unique_ptr<TBitmap> CreateBitmap(int width, int height) override;
  void TimerChanged(TTimer& timer) override;
  void RunMessageLoop() override;
  void Terminate() override { terminated_ = true; }
  void ShowErrorDialog(const std::string& title, const std::string& text) override;
  int ScreenPixelsPerInch() override { return state_.ppi; }

  WindowHandle GetForegroundWindow() override;
  std::optional<TRect> GetWindowRect(WindowHandle window) override;
  std::vector<TMonitor> Monitors() override;
  void SetForegroundWindow(WindowHandle window) override;

  InstanceGuard AcquireSingleInstance(const std::string& name) override;
  std::string ModuleFileName() override;
  std::string ResultVariable() override;
  // A folder other than the program's is opened now, once, as the program's
  // was at start: the answer goes there or nowhere.
  void ResultPathChosen(const std::string& path) override;
  std::string_view PathSeparators() const override { return "/"; }
  std::uint32_t ReadClock() override { return posix::MonotonicClock(); }
  TextEncoding SystemEncoding() const override { return TextEncoding::Utf8; }
  std::string SystemToUi(std::string_view text) const override {
    return posix::Utf8ForDisplay(text);
  }
  std::string UiToSystem(std::string_view text) const override { return std::string(text); }
  FileOps& Files() override { return files_; }

 private:
  // A close from outside (a close signal, the window destroyed by another
  // client): the error box and the menu, if up, go first, then the main form
  // closes as a close request would close it.
  void CloseFromOutside();
  void ArmTimer(TTimer& timer);

  State state_;
  std::unique_ptr<Faces> faces_;
  bool terminated_ = false;
  posix::ProgramLocation program_;  // found and its folder opened once, at start-up
  posix::PosixFileOps files_;       // only ever inside that folder
  Display* connection_ = nullptr;   // the guard's, taken over by Connect
  int close_signals_ = -1;          // the pipe SIGTERM, SIGINT and SIGHUP write to
  X11FormPeer* main_peer_ = nullptr;
  ErrorBox* error_box_ = nullptr;   // the one up, while it is
  std::unordered_map<TTimer*, Loop::TimerId> timers_;
};

}  // namespace bq::x11
