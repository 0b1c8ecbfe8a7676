// The start-up every platform's main hands over to: the single-instance guard,
// then the platform's connection, then the application object, the window and
// the message loop. Each step happens here and only here, once.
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
