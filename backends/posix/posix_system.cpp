// /proc/self/exe, clock_gettime and the UTF-8 repair for display.
#include "backends/posix/posix_system.h"

#include <time.h>
#include <unistd.h>

#include <vector>

#include "text/utf8.h"

namespace bq::posix {

std::string ExecutablePath() {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) {
      std::string path(buf.data(), static_cast<std::size_t>(n));
      constexpr std::string_view kDeleted = " (deleted)";
      if (path.size() > kDeleted.size() &&
          path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        path.resize(path.size() - kDeleted.size());
      }
      return path;
    }
    // readlink truncates silently: try again with more room.
    buf.resize(buf.size() * 2);
  }
}

std::uint32_t MonotonicClock() {
  timespec ts{};
  if (::clock_gettime(CLOCK_MONOTONIC, &ts) == 0) {
    const std::uint64_t ns = static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
                             static_cast<std::uint64_t>(ts.tv_nsec);
    return static_cast<std::uint32_t>(ns);
  }
  // No monotonic clock: a millisecond tick from the wall clock.
  return static_cast<std::uint32_t>(::time(nullptr) * 1000);
}

std::string Utf8ForDisplay(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = utf8::SequenceLength(bytes, pos);
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (len == 1 && lead >= 0x80) {
      out += static_cast<char>(0xC0 | (lead >> 6));
      out += static_cast<char>(0x80 | (lead & 0x3F));
    } else {
      out.append(bytes, pos, len);
    }
    pos += len;
  }
  return out;
}

}  // namespace bq::posix
