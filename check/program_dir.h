// The folder of the running program: where the report logs and the settings file lie.
#pragma once

#include <string>

namespace check {

// The folder of the program's executable, without a trailing separator.
std::string ProgramDir();

// `path` as a drop would give it: absolute, a relative path joined to the current folder
// (leading "./" dropped; symlinks and ".." left as they are). Taken whole, however long.
std::string AbsolutePath(const std::string& path);

}  // namespace check
