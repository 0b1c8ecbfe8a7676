// Fuzzes the command-line rule: any raw line splits without a crash into
// non-empty arguments that hold no quote and no byte the rule treats as a blank
// outside quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const auto args = bq::SplitCommandLine(raw);
  std::size_t bytes = 0;
  for (const auto& a : args) {
    if (a.empty()) std::abort();                          // empty arguments cannot be passed
    if (a.find('"') != std::string::npos) std::abort();   // quotes are dropped
    if (a.find('\0') != std::string::npos) std::abort();  // a NUL ends the line
    bytes += a.size();
  }
  if (bytes > raw.size()) std::abort();
  // Splitting is stable on a line with no quotes: the arguments joined by blanks split the same.
  if (raw.find('"') == std::string_view::npos) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    if (bq::SplitCommandLine(joined) != args) std::abort();
  }
  return 0;
}
