// The Windows platform: forms on Win32 windows, the canvas on GDI, timers on
// SetTimer, a plain GetMessage loop, MessageBoxW for errors, and the desktop and
// system services (foreground window, named mutex, module path, ANSI texts).
#pragma once
#include <map>
#include <memory>

#include "backends/win32/win32_api.h"
#include "backends/win32/win32_file_ops.h"
#include "backends/win32/win32_handles.h"
#include "backends/win32/win32_text.h"
#include "forms/platform.h"

namespace bq::win32 {

class Win32Platform : public Platform {
 public:
  explicit Win32Platform(HINSTANCE instance);
  ~Win32Platform() override;

  // The window station is always there, so this never reports a reason (nor
  // does ReadyToShow). The common controls, which only the hints use, are
  // loaded once the window shows its first image (see CreateHintWindow).
  CannotShow Connect() override;

  std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) override;
  std::unique_ptr<TBitmap> CreateBitmap(int width, int height) override;
  void TimerChanged(TTimer& timer) override;
  void RunMessageLoop() override;
  void Terminate() override;
  void ShowErrorDialog(const std::string& title, const std::string& text) override;
  int ScreenPixelsPerInch() override;

  WindowHandle GetForegroundWindow() override;
  std::optional<TRect> GetWindowRect(WindowHandle window) override;
  std::vector<TMonitor> Monitors() override;
  void SetForegroundWindow(WindowHandle window) override;

  InstanceGuard AcquireSingleInstance(const std::string& name) override;
  std::string ModuleFileName() override;
  std::string ResultVariable() override;
  std::string_view PathSeparators() const override { return "\\/"; }
  std::uint32_t ReadClock() override;
  TextEncoding SystemEncoding() const override { return SystemTextEncoding(); }
  std::string SystemToUi(std::string_view text) const override;
  std::string UiToSystem(std::string_view text) const override;
  FileOps& Files() override { return files_; }

 private:
  static LRESULT CALLBACK TimerWindowProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
  HWND TimerWindow();
  // The application's window: hidden (no size), titled with the application's
  // title, it carries the task-bar button and owns the main form, as in the
  // form library; made on first use.
  HWND ApplicationWindow();
  static LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT msg, WPARAM wparam,
                                                LPARAM lparam);

  HINSTANCE instance_;
  Win32FileOps files_;
  // Held, never released by hand, until the process ends: while it is open
  // the name tells a second copy that we run.
  UniqueHandle instance_mutex_;
  // A message-only window that receives every timer's WM_TIMER; made on the
  // first timer, so a second copy that ends at once creates no window at all.
  UniqueWindow timer_window_;
  UniqueWindow application_window_;  // made before the main form, which it owns
  std::map<UINT_PTR, TTimer*> timers_;
  UINT_PTR next_timer_id_ = 1;
};

}  // namespace bq::win32
