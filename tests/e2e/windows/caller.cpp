// The Win32 side of the Windows end-to-end tests: a caller that opens its own
// window, makes it the foreground, launches the program with an exact raw
// command line and reports what happened; plus small probes that read the
// program's window, its error dialog, and hold a file open, from inside Wine.
// Every report is "key value..." lines on stdout.

#include "caller.h"

#include <string>

using namespace bq_caller;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  if (command == "run") return Run(argc, argv);
  if (command == "inspect") return Inspect();
  if (command == "monitors") return Monitors();
  if (command == "dialog") return Dialog(argc, argv);
  if (command == "hold") return Hold(argc, argv);
  if (command == "close") return Close();
  if (command == "minimize") return Minimize();
  if (command == "terminate") return Terminate();
  if (command == "resources") return Resources(argc, argv);
  if (command == "tooltip") return Tooltip();
  if (command == "no-tooltip") return NoTooltip();
  if (command == "settext") return SetText(argc, argv);
  if (command == "paste") return Paste(argc, argv);
  if (command == "forms") return Forms();
  if (command == "taskbar") return Taskbar();
  if (command == "canwrite") return CanWrite(argc, argv);
  if (command == "popup") return Popup();
  if (command == "gdi") return Gdi();
  if (command == "refresh") return Refresh(argc, argv);
  if (command == "keys") return Keys(argc, argv);
  if (command == "acp") {
    Say("acp %u", ::GetACP());
    return 0;
  }
  return 2;
}
