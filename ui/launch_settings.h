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
  // Where the answer goes, spelt as the module path: the file BRIMQUELL_RESULT
  // names, else the program's folder + "RESULT.txt". Decided by the start-up
  // (app/startup.cpp) before the window is made, since a refused place must
  // end the program before anything is shown.
  std::string ResultPath;
  WindowHandle CallerWindow = 0;
};

extern TLaunchSettings LaunchSettings;

constexpr char kDefaultChallenge[] = "2+9=";
constexpr char kResultFileName[] = "RESULT.txt";
// The caller's way to name the answer file itself: a full path. Set and not
// empty, it replaces the place beside the program (which may be a folder the
// user cannot write, or one that other users share).
constexpr char kResultVariable[] = "BRIMQUELL_RESULT";

// Everything up to and including the last separator of `module_path`, followed
// by "RESULT.txt".
std::string ResultPathFor(std::string_view module_path, std::string_view separators);

// Where the answer goes for a program at `module_path` when BRIMQUELL_RESULT
// holds `variable` (empty: unset or empty). What cannot be told from the
// text alone, that the path is an existing folder, the start-up asks the file
// system afterwards.
struct ResultPlace {
  std::string path;      // empty when refused
  std::string refusal;   // why the variable's value is refused, in a few words; empty when taken
  bool from_variable = false;
};
ResultPlace ResultPlaceFor(std::string_view module_path, std::string_view separators,
                           std::string_view variable);

// The program's file name without its folder and extension.
std::string ApplicationTitleFor(std::string_view module_path, std::string_view separators);

}  // namespace bq
