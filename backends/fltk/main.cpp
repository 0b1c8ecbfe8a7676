// The Linux program's entry: the instance guard, the X display, then the
// shared start-up.
#include <cstdio>
#include <string>

#include "app/brimquell.h"
#include "app/launch_settings.h"
#include "backends/fltk/fltk_platform.h"

int main(int argc, char** argv) {
  bq::fltk::FltkPlatform platform;
  // A second copy ends here, before it connects to anything.
  if (platform.AcquireSingleInstance(bq::kInstanceGuardName) == bq::InstanceGuard::AlreadyRunning) {
    return 0;
  }
  std::string error;
  if (!platform.Connect(&error)) {
    // Nothing to show a window on; the exit code is 0 on every path.
    std::fprintf(stderr, "Brimquell: %s\n", error.c_str());
    return 0;
  }
  return bq::RunBrimquell(platform, bq::ArgsFromArgv(argc, argv));
}
