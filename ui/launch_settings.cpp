// The paths and the title derived from the module path.
#include "ui/launch_settings.h"

#include "text/paths.h"

namespace bq {

TLaunchSettings LaunchSettings;

std::string ResultPathFor(std::string_view module_path, std::string_view separators) {
  return std::string(FolderPart(module_path, separators)) + kResultFileName;
}

std::string ApplicationTitleFor(std::string_view module_path, std::string_view separators) {
  std::string_view name = NamePart(module_path, separators);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

}  // namespace bq
