// The name of the temporary file the Windows program writes an answer to
// before moving it over the answer file. It is never longer than the answer
// file's own name, so the write works in any folder where that name fits
// (the ANSI file calls stop at 260 characters).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace bq {

// "~", hex digits, ".tmp": as many digits as keep the name within the length
// of `target_name` (one at least, eight at most). Attempts 0, 1, 2... give
// different names for one seed, for retrying when a name is taken.
inline std::string TempNameFor(std::string_view target_name, std::uint32_t seed, unsigned attempt) {
  constexpr std::string_view kHead = "~", kTail = ".tmp";
  const std::size_t room = target_name.size() > kHead.size() + kTail.size()
                               ? target_name.size() - kHead.size() - kTail.size()
                               : 0;
  const unsigned digits = static_cast<unsigned>(std::clamp<std::size_t>(room, 1, 8));
  // Odd steps walk through all 16^digits values before one comes back.
  const std::uint64_t span = std::uint64_t{1} << (4 * digits);
  std::uint64_t value =
      (seed * std::uint64_t{2654435761u} + attempt * std::uint64_t{40503u}) % span;
  std::string name(kHead);
  name.resize(kHead.size() + digits);
  for (unsigned i = digits; i-- > 0; value >>= 4)
    name[kHead.size() + i] = "0123456789abcdef"[value & 15];
  return name.append(kTail);
}

}  // namespace bq
