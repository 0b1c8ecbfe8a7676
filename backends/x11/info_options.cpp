// The usage and version texts of the Linux program. The Windows program has no
// console to print them on and keeps taking every argument as a challenge.
#include "backends/x11/info_options.h"

#include "bq_version.h"
#include "text/paths.h"
#include "ui/launch_settings.h"

namespace bq::x11 {

namespace {

// Ends with a blank line, so that what InfoFor appends about this copy stands apart from the fixed
// text.
constexpr char kUsage[] =
    "Usage: Brimquell [CHALLENGE [CAPTION]]\n"
    "       Brimquell --help | --version\n"
    "\n"
    "Opens a small challenge window beside the active window. CHALLENGE is drawn\n"
    "in the picture (\"2+9=\" when absent); CAPTION replaces the prompt above it.\n"
    "Confirm writes the answer, trimmed, then CR LF, to the file BRIMQUELL_RESULT\n"
    "names (a full path), or when it is unset or empty to RESULT.txt in the\n"
    "folder of the program itself (symlinks resolved), replacing any earlier file.\n"
    "Closing the window any other way, another copy already running on this X\n"
    "display (whichever user started it), or no display write nothing.\n"
    "The exit code is always 0: delete the answer file, run the program, wait\n"
    "for it, then read the file; no file means no answer.\n"
    "\n"
    "  --help     print this and exit\n"
    "  --version  print the version and exit\n"
    "\n";

}  // namespace

std::optional<std::string> InfoFor(const std::vector<std::string>& args,
                                   std::string_view executable,
                                   std::string_view result_variable) {
  // Two entries are the program and one argument. "--help" followed by a caption makes three, so
  // it is left to be drawn as a challenge.
  if (args.size() != 2) return std::nullopt;
  if (args[1] == "--version") return std::string("Brimquell ") + BQ_VERSION + "\n";
  // The comparison is exact: any other single argument, "-h" and "--Help" included, is a
  // challenge.
  if (args[1] != "--help") return std::nullopt;
  std::string text = kUsage;
  const ResultPlace place = ResultPlaceFor(executable, "/", result_variable);
  // A refusal takes the place of the path. With no refusal, no variable and no known executable
  // there is no folder to name, so the line is left out.
  if (!place.refusal.empty()) {
    text += "This copy would write no answer: " + place.refusal + "\n";
  } else if (place.from_variable || !executable.empty()) {
    text += "This copy writes its answers to " + place.path + "\n";
  }
  text += "See Brimquell(1).\n";
  return text;
}

}  // namespace bq::x11
