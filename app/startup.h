// The program's entry routine, shared by every platform's main: the
// single-instance guard, the application object, the window, the message loop.
#pragma once
#include <string>
#include <vector>

#include "forms/platform.h"

namespace bq {

constexpr char kInstanceGuardName[] = "Brimquell";

// Runs the whole program on `platform` with the split arguments (args[0] is the
// program). Returns the exit code, which is 0 on every path.
int RunBrimquell(Platform& platform, std::vector<std::string> args);

}  // namespace bq
