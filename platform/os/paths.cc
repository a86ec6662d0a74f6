// Joining and splitting paths by the platform's separators.
#include "platform/os/paths.h"

namespace check::os {

std::string JoinPath(std::string dir, std::string_view name) {
  if (!dir.empty() && kPathSeparators.find(dir.back()) == std::string_view::npos) {
    dir += kPathSeparator;
  }
  return dir.append(name);
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t separator = path.find_last_of(kPathSeparators);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace check::os
