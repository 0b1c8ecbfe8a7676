// Splitting a path into its folder and its name, for the separators a
// platform uses ("\\/" on Windows, "/" elsewhere).
#pragma once
#include <string_view>

namespace bq {

// Everything up to and including the last separator; empty when there is none.
inline std::string_view FolderPart(std::string_view path, std::string_view separators) {
  const std::size_t cut = path.find_last_of(separators);
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

// What follows the last separator; the whole path when there is none.
inline std::string_view NamePart(std::string_view path, std::string_view separators) {
  const std::size_t cut = path.find_last_of(separators);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace bq
