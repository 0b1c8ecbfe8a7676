// The Windows program's entry: the raw command line through the shared
// splitting rule, then the shared start-up on the Win32 platform. Exit code 0
// on every path.
#include "app/command_line.h"
#include "app/startup.h"
#include "backends/win32/win32_api.h"
#include "backends/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The tooltips' window class.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  bq::win32::Win32Platform platform(instance);
  bq::RunBrimquell(platform, bq::SplitCommandLine(::GetCommandLineA()));
  return 0;
}
