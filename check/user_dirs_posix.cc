// The facts behind the settings and log folders on POSIX systems: the program folder's
// permissions, the environment and the desktop's user-dirs.dirs.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "check/os/paths.h"
#include "check/user_dirs.h"

#ifndef QUORVEL_INSTALL_BINDIR
#error "QUORVEL_INSTALL_BINDIR: the folder the build installs its programs into"
#endif

namespace check {
namespace {

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// $HOME, or the user's entry in the password database when it is unset.
std::string HomeDir() {
  if (std::optional<std::string> home = Environment("HOME")) return *home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The whole of a small text file; empty when it cannot be read.
std::string TextOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

PlaceFacts FactsAbout(std::string program_dir) {
  PlaceFacts facts;
  // access() asks with the real user's rights, as the program's writes will be made.
  facts.program_dir_writable = ::access(program_dir.c_str(), W_OK) == 0;
  facts.in_install_bindir = program_dir == QUORVEL_INSTALL_BINDIR;
  facts.program_dir = std::move(program_dir);
  facts.home = HomeDir();
  facts.config_home = Environment("XDG_CONFIG_HOME");
  const std::string user_dirs = TextOf(os::JoinPath(ConfigHomeOf(facts), "user-dirs.dirs"));
  facts.documents_dir = DocumentsDirOf(user_dirs, facts.home);
  return facts;
}

std::error_code CreateFolders(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  return error;
}

}  // namespace check
