// The Linux program's entry: the arguments as the system split them, --help
// and --version answered here, then the shared start-up on the X11 platform.
// Exit code 0 on every path.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/command_line.h"
#include "app/startup.h"
#include "backends/posix/posix_system.h"
#include "backends/x11/info_options.h"
#include "backends/x11/x11_platform.h"
#include "ui/launch_settings.h"

int main(int argc, char** argv) {
  bq::posix::PrepareStandardStreams();
  // One malloc arena for every thread: fontconfig's start-up thread would
  // otherwise get an arena of its own, whose pages stay mapped for the
  // program's life for allocations that never contend.
  mallopt(M_ARENA_MAX, 1);
  std::vector<std::string> args = bq::ArgsFromArgv(argc, argv);
  // Found once: --help names the answer file beside it, and the platform
  // writes there.
  bq::posix::ProgramLocation program = bq::posix::FindProgram();
  // Asked before the instance guard and the display: either may be missing or taken.
  const char* result_variable = std::getenv(bq::kResultVariable);
  if (const auto info = bq::x11::InfoFor(args, program.path,
                                         result_variable ? result_variable : "")) {
    std::fputs(info->c_str(), stdout);
    return 0;
  }
  int code = 0;
  {
    bq::x11::X11Platform platform(std::move(program));
    code = bq::RunBrimquell(platform, std::move(args));
  }
  // Ended here, past the libraries' destructors: libX11's frees its global
  // lock, and the input method server's thread, which nothing waits for (it
  // may be held by a stopped server for good), may be inside Xlib still; it
  // would take that lock freed and bring the process down as it ends.
  std::fflush(nullptr);
  std::_Exit(code);
}
