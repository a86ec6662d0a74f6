// What the system tells about the user the program runs for: the facts behind where an
// installed program keeps that user's settings and logs. One implementation per platform
// (user_env_posix.cc, user_env_win32.cc); paths are UTF-8. On Windows the program is always the
// unpacked zip, which keeps both in its own folder: there the answers are the ones that say so
// (its folder writable and no install folder, no home, no environment), and neither the
// environment nor the user's profile is read.
#pragma once

#include <optional>
#include <string>

namespace check::os {

// The environment variable `name`; none when it is unset or empty.
std::optional<std::string> Environment(const char* name);

// $HOME, or the user's entry in the password database when it is unset or relative; empty
// when unknown. Always absolute when not empty.
std::string HomeDir();

// The user may create files in `dir`, asked with the real user's rights, as the program's
// writes will be made.
bool WritableByUser(const std::string& dir);

// `dir` is the folder the build was configured to install programs into: a program there is an
// installed one even for root, who may write everywhere.
bool IsInstallFolder(const std::string& dir);

}  // namespace check::os
