// The POSIX process services the Linux program needs: the path of its own
// executable, the reseed clock, and UTF-8 that a widget can always show.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace bq::posix {

// The running executable's full path, from /proc/self/exe; empty when the link
// cannot be read. A " (deleted)" mark (the file was replaced while running) is dropped.
std::string ExecutablePath();

// Low 32 bits of the monotonic clock in nanoseconds: it moves between two
// characters of one drawing, so neighbouring cells get different draws.
std::uint32_t MonotonicClock();

// `bytes` as valid UTF-8: well-formed sequences stay, any other byte is taken
// as the Latin-1 character of that value.
std::string Utf8ForDisplay(std::string_view bytes);

}  // namespace bq::posix
