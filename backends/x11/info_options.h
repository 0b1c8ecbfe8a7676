// --help and --version of the Linux program: given as the only argument they
// are answered on stdout before the instance lock and the display, so a caller
// or a packager can ask without a desktop. Any other text is a challenge.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq::x11 {

// What to print for `args` (as split for the program, args[0] the program),
// or nothing when they are a challenge. `executable` is the running program's
// real path and `result_variable` BRIMQUELL_RESULT's value, so the usage can
// name the answer file this copy writes.
std::optional<std::string> InfoFor(const std::vector<std::string>& args,
                                   std::string_view executable,
                                   std::string_view result_variable);

}  // namespace bq::x11
