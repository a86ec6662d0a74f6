// The facts about the user on Windows, where the program is always the unpacked zip and keeps
// the user's settings and logs in its own folder: the answers that say so, without asking the
// system.
#include "platform/os/user_env.h"

namespace check::os {

std::optional<std::string> Environment(const char*) { return std::nullopt; }

std::string HomeDir() { return {}; }

// A folder the user may not write to is told by the write that fails, with its name.
bool WritableByUser(const std::string&) { return true; }

bool IsInstallFolder(const std::string&) { return false; }

}  // namespace check::os
