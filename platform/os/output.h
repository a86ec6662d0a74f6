// The operating system calls behind writing a new file in place of another: where a name leads
// and whether two names are one file, a temporary file made beside the target, writing all of a
// buffer, and the rename that puts the finished file under its name. One implementation per
// platform (output_posix.cc, output_win32.cc); paths are UTF-8 and errors carry the platform's own
// codes (errno, or GetLastError on Windows).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/os/file.h"

namespace check::os {

// What tells one file from every other while it exists, whatever name or link reaches it: the
// device and inode number, or the volume serial number and file index.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` names, links followed. `exists` is false, with no error, when
// nothing is there.
std::error_code IdentityOf(const std::string& path, FileIdentity& identity, bool& exists);
std::error_code IdentityOf(FileHandle file, FileIdentity& identity);

// Where an output's bytes go, found from its name before anything is written.
struct OutputPlace {
  enum class Way {
    kNew,         // nothing at the name yet: written aside, then given the name
    kReplace,     // a regular file: written aside, then renamed over it
    kStream,      // a character device or a FIFO: opened and written in place
    kDescriptor,  // a name of one of the program's open files (/dev/stdout, /dev/fd/3)
    kRefused,     // anything else (a folder, a socket, a block device): takes no output
  };
  Way way = Way::kNew;
  FileKind kind = FileKind::kUnknown;  // what is at the name, for kRefused
  // kReplace: the user may not write the file (its mode, a read-only attribute), so that
  // renaming over it would do what a shell redirect refuses.
  bool read_only = false;
  // kNew and kReplace: the name the file is made beside and renamed to, symlinks at the name
  // followed, so that a link keeps leading to the file.
  std::string file;
  int descriptor = -1;  // kDescriptor
  // The file's identity; for kNew its folder's, the file being `name` in it.
  FileIdentity identity;
  std::string name;
};

// Where `path` leads, without opening it (opening a FIFO could wait for ever). Fails with the
// OS's reason when it cannot tell, or when the folder of a new file is missing.
std::error_code PlaceOf(const std::string& path, OutputPlace& place);

// Whether two outputs would land in one file: the same file, or the same new name in one
// folder (by the file system's rules for names).
bool SamePlace(const OutputPlace& a, const OutputPlace& b);

// Creates a new, empty file for writing in the folder of `target`, named after it with a suffix
// that no file there has yet; never opens one that exists. `path` receives its name.
std::error_code CreateBeside(const std::string& target, FileHandle& file, std::string& path);

// As CreateBeside, with a name that does not grow with the target's (.quorvel-XXXXXX.part): any
// name the folder takes has a temporary that it takes too. Listed for an interrupt to remove
// until it is renamed (Rename) or removed (RemoveQuietly); so is CreateBeside's.
std::error_code CreateAside(const std::string& target, FileHandle& file, std::string& path);

// Whether `name` (no folder) is one CreateAside makes, here or on the other platform
// (.quorvel-<letters, digits, dashes>.part).
inline bool IsAsideName(std::string_view name) {
  constexpr std::string_view kPrefix = ".quorvel-";
  constexpr std::string_view kSuffix = ".part";
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return false;
  }
  const std::string_view middle =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  return std::all_of(middle.begin(), middle.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// Starts putting the bytes [offset, offset + length) of a file written on the disk, without
// waiting: a large file then goes to the disk while the rest of it is made, and the flush
// before its rename finds little left to write. Does nothing where the OS has no such call.
void StartWriteback(FileHandle file, std::int64_t offset, std::int64_t length);

// Gives the file `from` the name `to` in one step; an existing `to` is replaced only when
// `replace`, and otherwise makes the rename fail. Returns once the new name is on the disk,
// where the file system can tell; flush the file itself first (FlushToDisk).
std::error_code Rename(const std::string& from, const std::string& to, bool replace);

// Opens an existing device or FIFO (such as /dev/null) for writing in place: there is nothing
// to rename over it. Waits for a FIFO's reader, calling `waiting` first when there is none yet,
// so that the program can tell why it stands still. Windows never waits: a named pipe with no
// free instance fails at once.
std::error_code OpenDevice(const std::string& path, FileHandle& file,
                           const std::function<void()>& waiting = {});

// A second handle of the program's open file `descriptor`, to write to and close.
std::error_code DuplicateDescriptor(int descriptor, FileHandle& file);

// Standard output, to write to without closing it.
FileHandle StandardOutput();

// Removes a file, where a failure has nothing left to report to.
void RemoveQuietly(const std::string& path);

}  // namespace check::os
