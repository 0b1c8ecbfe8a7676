// The splitting rule, written as a scan over the raw bytes: separators, then
// one argument of plain and quoted stretches, until the line ends.
#include "app/command_line.h"

namespace bq {

namespace {

bool IsSeparator(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view raw) {
  // A NUL ends the line, as it would a C string.
  raw = raw.substr(0, raw.find('\0'));
  std::vector<std::string> args;
  std::size_t p = 0;
  const std::size_t n = raw.size();
  for (;;) {
    for (;;) {
      while (p < n && IsSeparator(raw[p])) ++p;
      if (p + 1 < n && raw[p] == '"' && raw[p + 1] == '"') {
        p += 2;
      } else {
        break;
      }
    }
    if (p >= n) break;
    std::string arg;
    while (p < n && !IsSeparator(raw[p])) {
      if (raw[p] == '"') {
        ++p;
        while (p < n && raw[p] != '"') arg += raw[p++];
        if (p < n) ++p;  // the closing quote
      } else {
        arg += raw[p++];
      }
    }
    // An argument of only quotes ("""" or a lone trailing ") holds nothing.
    if (!arg.empty()) args.push_back(std::move(arg));
  }
  return args;
}

std::vector<std::string> ArgsFromArgv(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] && (i == 0 || argv[i][0] != '\0')) args.emplace_back(argv[i]);
  }
  return args;
}

}  // namespace bq
