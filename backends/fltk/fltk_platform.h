// The Linux program's Platform: FLTK for windows, timers and the message loop,
// the memory canvas for bitmaps, X11 for the desktop services and the
// instance guard, POSIX for the system services (the program's folder, the
// clock, files, the close signals).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "backends/posix/posix_file_ops.h"
#include "backends/posix/posix_system.h"
#include "forms/platform.h"

namespace bq::fltk {

class FltkPlatform : public Platform {
 public:
  FltkPlatform();
  ~FltkPlatform() override;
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
  void Terminate() override;
  void ShowErrorDialog(const std::string& title, const std::string& text) override;
  int ScreenPixelsPerInch() override { return ppi_; }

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
  std::uint32_t ReadClock() override;
  TextEncoding SystemEncoding() const override { return TextEncoding::Utf8; }
  std::string SystemToUi(std::string_view text) const override;
  std::string UiToSystem(std::string_view text) const override { return std::string(text); }
  FileOps& Files() override { return files_; }

 private:
  static void TimerTick(void* timer);
  static void OnCloseSignal(int fd, void* self);

  int ppi_ = 96;
  bool terminated_ = false;
  posix::ProgramLocation program_;  // found and its folder opened once, at start-up
  posix::PosixFileOps files_;       // only ever inside that folder
  void* connection_ = nullptr;      // the guard's Display*, handed to FLTK by Connect
  int close_signals_ = -1;          // the pipe SIGTERM, SIGINT and SIGHUP write to
};

}  // namespace bq::fltk
