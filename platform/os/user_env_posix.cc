// The user's environment, home and rights on POSIX systems.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/os/user_env.h"

#ifndef QUORVEL_INSTALL_BINDIR
#error "QUORVEL_INSTALL_BINDIR: the folder the build installs its programs into"
#endif

namespace check::os {

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string HomeDir() {
  // A relative HOME is taken as unset, as the base directory rules take a relative
  // XDG_CONFIG_HOME: it would name a different folder in every folder the program starts in.
  const std::optional<std::string> home = Environment("HOME");
  if (home && home->front() == '/') return *home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir
                                                                                 : "";
}

// access() rather than the effective rights: it asks with the real user's.
bool WritableByUser(const std::string& dir) { return ::access(dir.c_str(), W_OK) == 0; }

bool IsInstallFolder(const std::string& dir) { return dir == QUORVEL_INSTALL_BINDIR; }

}  // namespace check::os
