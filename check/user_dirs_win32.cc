// The facts behind the settings and log folders on Windows, where the program is always the
// unpacked zip: its folder keeps both.
#include <filesystem>

#include "check/os/wide.h"
#include "check/user_dirs.h"

namespace check {

PlaceFacts FactsAbout(std::string program_dir) {
  PlaceFacts facts;
  facts.program_dir = std::move(program_dir);
  return facts;
}

std::error_code CreateFolders(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(os::Widen(dir)), error);
  return error;
}

}  // namespace check
