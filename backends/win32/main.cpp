// The Windows program's entry: the raw command line through the shared
// splitting rule, then the shared start-up on the Win32 platform. Exit code 0
// on every path.
#include "app/command_line.h"
#include "app/startup.h"
#include "backends/win32/win32_api.h"
#include "backends/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  bq::win32::Win32Platform platform(instance);
  return bq::RunBrimquell(platform, bq::SplitCommandLine(::GetCommandLineA()));
}
