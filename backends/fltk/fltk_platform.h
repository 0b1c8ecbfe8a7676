// The Linux program's Platform: FLTK for windows, timers and the message loop,
// the memory canvas for bitmaps, X11 for the desktop services and POSIX for
// the system services (the instance lock, the module path, the clock, files).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "backends/posix/posix_file_ops.h"
#include "backends/posix/posix_instance_lock.h"
#include "forms/platform.h"

namespace bq::fltk {

class FltkPlatform : public Platform {
 public:
  FltkPlatform();
  ~FltkPlatform() override;
  // The X display; the instance guard needs none and comes first.
  bool Connect(std::string* error) override;

  std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) override;
  std::unique_ptr<TBitmap> CreateBitmap(int width, int height) override;
  void TimerChanged(TTimer& timer) override;
  void RunMessageLoop() override;
  void Terminate() override;
  void ShowErrorDialog(const std::string& title, const std::string& text) override;
  int ScreenPixelsPerInch() override { return ppi_; }

  WindowHandle GetForegroundWindow() override;
  std::optional<TRect> GetWindowRect(WindowHandle window) override;
  TRect PrimaryWorkArea() override;
  void SetForegroundWindow(WindowHandle window) override;

  InstanceGuard AcquireSingleInstance(const std::string& name) override;
  std::string ModuleFileName() override;
  std::string_view PathSeparators() const override { return "/"; }
  std::uint32_t ReadClock() override;
  TextEncoding SystemEncoding() const override { return TextEncoding::Utf8; }
  std::string SystemToUi(std::string_view text) const override;
  std::string UiToSystem(std::string_view text) const override { return std::string(text); }
  FileOps& Files() override { return files_; }

 private:
  static void TimerTick(void* timer);

  int ppi_ = 96;
  bool terminated_ = false;
  posix::PosixFileOps files_;
  posix::InstanceLock lock_;
};

}  // namespace bq::fltk
