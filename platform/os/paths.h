// The folder of the running program, where the report logs and the settings file lie, the
// few path rules of the platform the program needs, and the making of the folders the files go
// in.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace check::os {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr std::string_view kPathSeparators = "\\/";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kPathSeparators = "/";
#endif

// The folder of the program's executable, without a trailing separator.
std::string ProgramDir();

// `path` as a drop would give it: absolute, a relative path joined to the current folder
// (leading "./" dropped; symlinks and ".." left as they are on POSIX systems, resolved by
// the system on Windows). Taken whole, however long.
std::string AbsolutePath(const std::string& path);

// `name` inside folder `dir`, with a separator between them unless `dir` ends in one.
std::string JoinPath(std::string dir, std::string_view name);

// The last part of `path`, after its last separator.
std::string_view FileNameOf(std::string_view path);

// Creates `dir` and the folders above it that are missing; an existing folder is no error.
std::error_code CreateFolders(const std::string& dir);

}  // namespace check::os
