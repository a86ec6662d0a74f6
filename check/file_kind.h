// What a path names, as the check run tells things apart: a regular file, which it reads, and
// the things it leaves alone, each told to the user by its kind.
#pragma once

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

}  // namespace check
