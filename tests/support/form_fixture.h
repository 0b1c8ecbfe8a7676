// The challenge window on the headless backend, ready to start: a caller
// window in the foreground, the program in a scratch folder, the call log to
// read. Shared by the form's test files, so all their cases are one suite.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "backends/null/null_platform.h"
#include "backends/posix/posix_file_ops.h"
#include "tests/support/files.h"
#include "ui/launch_settings.h"
#include "ui/UBrimquell.h"

namespace bq::test {

inline constexpr WindowHandle kCaller = 0x10;

class Form : public ::testing::Test {
 protected:
  Form() : platform(files), app(platform) {
    platform.module_path = dir / "Brimquell";
    platform.windows[kCaller] = {100, 200, 900, 700};
    platform.foreground = kCaller;
    Application = &app;
    app.Title = "Brimquell";
    LaunchSettings = {};
    LaunchSettings.ResultPath = result();  // as the start-up decides it when no caller names one
  }
  ~Form() override {
    Application = nullptr;
    LaunchSettings = {};
  }

  TNolt& Start(std::vector<std::string> args = {"Brimquell"}) {
    app.Params = std::move(args);
    TNolt* form = app.CreateForm<TNolt>();
    form->Show();
    platform.log.clear();
    return *form;
  }
  std::string result() const { return dir / "RESULT.txt"; }
  bool Logged(const std::string& line) const {
    return std::find(platform.log.begin(), platform.log.end(), line) != platform.log.end();
  }
  null::RecordingCanvas* Canvas(TNolt& f) {
    auto* b = dynamic_cast<null::NullBitmap*>(f.Image1->Picture());
    return b ? &b->canvas : nullptr;
  }

  TempDir dir;
  posix::PosixFileOps files;
  null::NullPlatform platform;
  TApplication app;
};

}  // namespace bq::test
