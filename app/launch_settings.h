// The launch settings, filled once while the window is created and only read
// afterwards, and the command-line rules that feed them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "forms/types.h"

namespace bq {

struct TLaunchSettings {
  std::string ChallengeText;  // argument 1, "2+9=" when absent
  std::string PromptCaption;  // argument 2; empty keeps the designed header caption
  std::string ResultPath;     // the program's folder + "RESULT.txt"
  WindowHandle CallerWindow = 0;
};

extern TLaunchSettings LaunchSettings;

constexpr char kDefaultChallenge[] = "2+9=";
constexpr char kResultFileName[] = "RESULT.txt";

// Splits a raw command line the way the platform does: bytes 1 to 32 separate
// arguments; a stretch between double quotes belongs to the argument, blanks
// included, the quotes dropped (an unclosed one runs to the end); an empty pair
// of quotes where an argument begins is skipped like a blank, so no argument is
// ever empty. Element 0 is the program as typed.
std::vector<std::string> SplitCommandLine(std::string_view raw);

// The same arguments from an argv the system has already split: empty ones
// cannot be passed on the other platform, so they are dropped here too.
std::vector<std::string> ArgsFromArgv(int argc, const char* const* argv);

// Everything up to and including the last separator of `module_path`, followed
// by "RESULT.txt".
std::string ResultPathFor(std::string_view module_path, std::string_view separators);

// The program's file name without its folder and extension.
std::string ApplicationTitleFor(std::string_view module_path, std::string_view separators);

}  // namespace bq
