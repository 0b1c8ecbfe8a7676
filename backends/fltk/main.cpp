// The Linux program's entry: the instance guard, the X display, then the
// shared start-up.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/startup.h"
#include "backends/fltk/fltk_platform.h"
#include "backends/fltk/info_options.h"
#include "backends/posix/posix_system.h"

int main(int argc, char** argv) {
  // Asked before the lock and the display: either may be missing or taken.
  if (const auto info =
          bq::fltk::InfoFor(bq::ArgsFromArgv(argc, argv), bq::posix::ExecutablePath())) {
    std::fputs(info->c_str(), stdout);
    return 0;
  }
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
