// The name of the temporary file an answer is written to before it is moved
// over the answer file: the same on every platform, and one that shows it is
// ours, so the next write can clear what a killed write left without ever
// touching a file another program made (editors and libraries make
// ".RESULT.txt.XXXXXX" and "~XXXXX.tmp" names of their own).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace bq {

constexpr std::string_view kTempMark = ".brimquell-";
constexpr unsigned kTempDigits = 8;

// "." + the target's name + ".brimquell-" + eight lower-case hex digits.
// Attempts 0, 1, 2... give different names for one seed, for retrying when a
// name is taken.
inline std::string TempNameFor(std::string_view target_name, std::uint32_t seed,
                               unsigned attempt) {
  // An odd step walks through all 2^32 values before one comes back.
  std::uint32_t value = seed + attempt * 0x9E3779B9u;
  std::string name = ".";
  name.append(target_name).append(kTempMark);
  name.resize(name.size() + kTempDigits);
  for (std::size_t i = name.size(); i-- > name.size() - kTempDigits; value >>= 4)
    name[i] = "0123456789abcdef"[value & 15];
  return name;
}

// Whether `name` is one TempNameFor gives for `target_name`.
inline bool IsOwnTempName(std::string_view name, std::string_view target_name) {
  const std::size_t head = 1 + target_name.size() + kTempMark.size();
  if (name.size() != head + kTempDigits || name[0] != '.' ||
      name.substr(1, target_name.size()) != target_name ||
      name.substr(1 + target_name.size(), kTempMark.size()) != kTempMark) {
    return false;
  }
  for (char c : name.substr(head)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace bq
