// The command-line rule: how the program's arguments are taken from a raw
// command line, or from an argv the system has already split, so that both
// programs see the same arguments for the same call.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// Splits a raw command line the way the platform does: bytes 1 to 32 separate
// arguments; a stretch between double quotes belongs to the argument, blanks
// included, the quotes dropped (an unclosed one runs to the end); an empty pair
// of quotes where an argument begins is skipped like a blank, so no argument is
// ever empty. Element 0 is the program as typed.
std::vector<std::string> SplitCommandLine(std::string_view raw);

// The same arguments from an argv the system has already split: empty ones
// cannot be passed on the other platform, so they are dropped here too.
std::vector<std::string> ArgsFromArgv(int argc, const char* const* argv);

}  // namespace bq
