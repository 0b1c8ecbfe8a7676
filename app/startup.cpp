// Start-up: one copy per session, then the window and its message loop.
#include "app/startup.h"

#include "app/launch_settings.h"
#include "challenge/random.h"
#include "forms/forms.h"
#include "ui/UBrimquell.h"

namespace bq {

namespace {

Platform* g_clock_platform = nullptr;
std::uint32_t PlatformClock() { return g_clock_platform->ReadClock(); }

}  // namespace

int RunBrimquell(Platform& platform, std::vector<std::string> args) {
  // Anything but "another copy runs" lets start-up go on, a failed guard included.
  if (platform.AcquireSingleInstance(kInstanceGuardName) == InstanceGuard::AlreadyRunning) {
    return 0;
  }
  try {
    g_clock_platform = &platform;
    rng::SetClock(PlatformClock);

    // Declared before the application so that it is cleared after the forms are gone.
    struct ClearOnExit {
      ~ClearOnExit() { Application = nullptr; }
    } clear_on_exit;
    TApplication app(platform);
    Application = &app;
    app.Title = ApplicationTitleFor(platform.ModuleFileName(), platform.PathSeparators());
    app.Params = std::move(args);
    app.CreateForm<TNolt>();
    app.Run();
  } catch (...) {
    // Nothing is left to report to: the exit code stays 0 like every other path.
  }
  rng::SetClock(nullptr);
  return 0;
}

}  // namespace bq
