// The launch settings, filled once while the window is created and only read
// afterwards, and what is derived from the module path: the result path and
// the program's title. The arguments come from the command-line rule
// (app/command_line.h).
#pragma once
#include <string>
#include <string_view>

#include "forms/types.h"

namespace bq {

struct TLaunchSettings {
  std::string ChallengeText;  // argument 1, "2+9=" when absent
  std::string PromptCaption;  // argument 2; empty keeps the designed header caption
  std::string ResultPath;     // the program's folder + "RESULT.txt", spelt as the module path
  WindowHandle CallerWindow = 0;
};

extern TLaunchSettings LaunchSettings;

constexpr char kDefaultChallenge[] = "2+9=";
constexpr char kResultFileName[] = "RESULT.txt";

// Everything up to and including the last separator of `module_path`, followed
// by "RESULT.txt".
std::string ResultPathFor(std::string_view module_path, std::string_view separators);

// The program's file name without its folder and extension.
std::string ApplicationTitleFor(std::string_view module_path, std::string_view separators);

}  // namespace bq
