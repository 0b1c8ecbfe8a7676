// The Linux program's entry: connect to the X display, then the shared start-up.
#include <cstdio>
#include <string>

#include "app/brimquell.h"
#include "app/launch_settings.h"
#include "backends/fltk/fltk_platform.h"

int main(int argc, char** argv) {
  std::string error;
  auto platform = bq::fltk::FltkPlatform::Connect(&error);
  if (!platform) {
    // Nothing to show a window on; the exit code is 0 on every path.
    std::fprintf(stderr, "Brimquell: %s\n", error.c_str());
    return 0;
  }
  return bq::RunBrimquell(*platform, bq::ArgsFromArgv(argc, argv));
}
