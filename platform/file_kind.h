// What a path names, as the programs tell things apart: a regular file, which they read, and
// the things they leave alone, each told to the user by its kind; and the error of an output's
// name taken by something other than a regular file.
#pragma once

#include <string_view>
#include <system_error>

namespace check {

enum class FileKind {
  kRegularFile,
  kFolder,
  kFifo,
  kSocket,
  kDevice,
  kSymlink,  // found in a walked folder, whose symlinks are never followed
  kOther,    // anything else the OS has (a door, a whiteout)
  kUnknown,  // the OS could not look: missing, a symlink loop, a name too long, no search right
};

// Why a path of `kind` is not read, in the programs' words in the language spoken; for
// kRegularFile and kUnknown (the OS's own reason tells more) only that it is no regular file.
const char* NotAFileText(FileKind kind);

// The error of an output's name (the report log's, an export's) taken by something other than
// a regular file, which the OS has no code of its own for.
std::error_code NotARegularFileError();

}  // namespace check
