// The paths and the title derived from the module path.
#include "ui/launch_settings.h"

#include "text/paths.h"

namespace bq {

TLaunchSettings LaunchSettings;

std::string ResultPathFor(std::string_view module_path, std::string_view separators) {
  return std::string(FolderPart(module_path, separators)) + kResultFileName;
}

namespace {

bool IsSeparator(char c, std::string_view separators) {
  return separators.find(c) != std::string_view::npos;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// How many leading characters of `path` are its root, or 0 when it is not a
// full path. Windows (a separator set with the backslash): a drive's root
// ("C:\", "C:/"), a share ("\\server\share\"), or either in the extended
// form ("\\?\C:\", "\\?\UNC\server\share\"); never a path relative to
// a drive's current folder ("C:x"), to the current drive ("\x") or a device
// ("\\.\"). Elsewhere: "/".
std::size_t RootLength(std::string_view path, std::string_view separators) {
  if (separators.find('\\') == std::string_view::npos) return !path.empty() && path[0] == '/';
  const auto sep = [&](std::size_t i) { return i < path.size() && IsSeparator(path[i], separators); };
  const auto drive = [&](std::size_t i) -> std::size_t {
    return i + 2 < path.size() && IsLetter(path[i]) && path[i + 1] == ':' && sep(i + 2) ? i + 3 : 0;
  };
  // "server\share\" from `i`: two names, each ended by a separator.
  const auto share = [&](std::size_t i) -> std::size_t {
    for (int part = 0; part < 2; ++part) {
      const std::size_t start = i;
      while (i < path.size() && !sep(i)) ++i;
      if (i == start || !sep(i)) return 0;
      ++i;
    }
    return i;
  };
  if (std::size_t n = drive(0)) return n;
  if (!sep(0) || !sep(1)) return 0;
  if (path.substr(2, 2) == "?\\") {
    if (std::size_t n = drive(4)) return n;
    if (path.size() > 8 && (path.substr(4, 4) == "UNC\\" || path.substr(4, 4) == "unc\\")) {
      return share(8);
    }
    return 0;
  }
  if (path.size() > 2 && (path[2] == '?' || path[2] == '.') && sep(3)) return 0;
  return share(2);
}

// A "." or ".." part: the system would take it as a step, or (in the extended
// form) as a name, and the folder the answer lands in would not be the one read.
bool HasDotPart(std::string_view rest, std::string_view separators) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i], separators)) {
      const std::string_view part = rest.substr(start, i - start);
      if (part == "." || part == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace

ResultPlace ResultPlaceFor(std::string_view module_path, std::string_view separators,
                           std::string_view variable) {
  if (variable.empty()) return {ResultPathFor(module_path, separators), {}, false};
  const std::string named = std::string(kResultVariable) + " ";
  const std::size_t root = RootLength(variable, separators);
  if (root == 0 || HasDotPart(variable.substr(root), separators)) {
    return {{}, named + "is not a full path: " + std::string(variable), true};
  }
  if (NamePart(variable, separators).empty()) {
    return {{}, named + "names a folder: " + std::string(variable), true};
  }
  return {std::string(variable), {}, true};
}

std::string ApplicationTitleFor(std::string_view module_path, std::string_view separators) {
  std::string_view name = NamePart(module_path, separators);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

}  // namespace bq
