// The order matters: a second copy must end before it touches the display or
// the answer file, and nothing may draw before the platform is connected.
#include "app/startup.h"

#include <cstdio>

#include "challenge/random.h"
#include "forms/forms.h"
#include "ui/launch_settings.h"
#include "ui/UBrimquell.h"

namespace bq {

namespace {

// While it lives, the drawing reseeds from the platform's counter; afterwards
// from the default clock again, since the platform may then be gone.
class PlatformClock {
 public:
  explicit PlatformClock(Platform& platform) {
    rng::SetClock([&platform] { return platform.ReadClock(); });
  }
  ~PlatformClock() { rng::SetClock(nullptr); }
  PlatformClock(const PlatformClock&) = delete;
  PlatformClock& operator=(const PlatformClock&) = delete;
};

void RunForm(Platform& platform, std::vector<std::string> args) {
  const PlatformClock clock(platform);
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
}

}  // namespace

int RunBrimquell(Platform& platform, std::vector<std::string> args) {
  try {
    // Anything but "another copy runs" lets start-up go on, a failed guard included.
    if (platform.AcquireSingleInstance(kInstanceGuardName) == InstanceGuard::AlreadyRunning) {
      return 0;
    }
    std::string error;
    if (!platform.Connect(&error)) {
      // Nothing to show a window on: one line for whoever started us.
      std::fprintf(stderr, "Brimquell: %s\n", error.c_str());
      return 0;
    }
    RunForm(platform, std::move(args));
  } catch (...) {
    // Nothing is left to report to: the exit code stays 0 like every other path.
  }
  return 0;
}

}  // namespace bq
