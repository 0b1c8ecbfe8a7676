// A headless backend for tests of the form's logic: it shows nothing, records
// what the form asks of the platform as lines of a log, fires timers on demand
// and lets a test type into edits and click buttons.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "answer/file_ops.h"
#include "forms/forms.h"
#include "forms/platform.h"

namespace bq::null {

// Counts what was drawn; every character cell is `text_height` pixels high.
class RecordingCanvas : public TCanvas {
 public:
  RecordingCanvas(int width, int height, int ppi) : width_(width), height_(height), ppi_(ppi) {}
  TRect ClipRect() const override { return {0, 0, width_, height_}; }
  int PixelsPerInch() const override { return ppi_; }
  void FillRect(const TRect&) override { ++fills; }
  void SetPixel(int, int, TColor) override { ++pixels; }
  int TextHeight(std::string_view) override { return text_height; }
  void TextOut(int, int, std::string_view text) override { texts.emplace_back(text); }
  void LineTo(int x, int y) override {
    ++lines;
    PenPos = {x, y};
  }
  int text_height = 30;
  int fills = 0, pixels = 0, lines = 0;
  std::vector<std::string> texts;

 private:
  int width_, height_, ppi_;
};

class NullBitmap : public TBitmap {
 public:
  NullBitmap(int width, int height, int ppi)
      : canvas(width, height, ppi), width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  TCanvas& Canvas() override { return canvas; }
  RecordingCanvas canvas;

 private:
  int width_, height_;
};

class NullPlatform : public Platform {
 public:
  // `files` is where answers go (a real file system or an injected fault).
  explicit NullPlatform(FileOps& files) : files_(files) {}

  // --- what a test sets up
  WindowHandle foreground = 0;
  std::map<WindowHandle, TRect> windows;  // the desktop's windows and their rects
  // The desktop's monitors; by default one, 1024 x 768, with no panels.
  std::vector<TMonitor> monitors{{{0, 0, 1024, 768}, {0, 0, 1024, 768}, true}};
  int ppi = 96;
  std::string module_path = "/opt/brimquell/Brimquell";
  std::string result_variable;  // BRIMQUELL_RESULT's value; empty: unset
  InstanceGuard guard = InstanceGuard::Acquired;
  CannotShow on_connect;  // what Connect reports
  CannotShow on_ready;    // what ReadyToShow reports
  std::uint32_t clock = 12345;
  // Where the user dragged the shown window (the form is not told); unset:
  // where the form put it.
  std::optional<TPoint> dragged_to;

  // --- what happened, in order: "show", "hide", "focus Edit1", "invalidate Image1",
  // "timer Timer1 on 50", "timer Timer1 off", "foreground 0x10", "error <title>: <text>",
  // "begin move", "terminate", "loop", "connect", "ready"
  std::vector<std::string> log;
  bool terminated = false;

  // --- acting as the user
  void FireTimers();  // every enabled timer ticks once
  void Type(TEdit& edit, const std::string& text);
  void Click(TSpeedButton& button) { button.ClickEvent(); }
  void MouseDown(TControl& control, TMouseButton button) { control.MouseDownEvent(button, 1, 1); }
  // The monitors are `now` from here on, and every shown form hears of it.
  void ChangeMonitors(std::vector<TMonitor> now);
  std::vector<TTimer*> EnabledTimers() const;

  // --- Platform
  CannotShow Connect() override;
  CannotShow ReadyToShow() override;
  std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) override;
  std::unique_ptr<TBitmap> CreateBitmap(int width, int height) override;
  void TimerChanged(TTimer& timer) override;
  void RunMessageLoop() override;
  void Terminate() override;
  void ShowErrorDialog(const std::string& title, const std::string& text) override;
  int ScreenPixelsPerInch() override { return ppi; }
  WindowHandle GetForegroundWindow() override { return foreground; }
  std::optional<TRect> GetWindowRect(WindowHandle window) override;
  std::vector<TMonitor> Monitors() override { return monitors; }
  void SetForegroundWindow(WindowHandle window) override;
  InstanceGuard AcquireSingleInstance(const std::string&) override { return guard; }
  std::string ModuleFileName() override { return module_path; }
  std::string ResultVariable() override { return result_variable; }
  std::string_view PathSeparators() const override { return "/"; }
  std::uint32_t ReadClock() override { return clock; }
  TextEncoding SystemEncoding() const override { return TextEncoding::Ansi; }
  std::string SystemToUi(std::string_view text) const override { return std::string(text); }
  std::string UiToSystem(std::string_view text) const override { return std::string(text); }
  FileOps& Files() override { return files_; }

  std::map<const TEdit*, std::string> edit_texts;
  // What the message loop does while it "runs": by default nothing.
  std::function<void()> on_loop;

 private:
  FileOps& files_;
  std::vector<TTimer*> timers_;
  std::vector<TForm*> forms_;  // those with a peer
  friend class NullFormPeer;
};

}  // namespace bq::null
