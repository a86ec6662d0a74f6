// The operating system calls behind writing a new file in place of another: telling whether two
// names are one file, a temporary file made beside the target, writing all of a buffer, and the
// rename that puts the finished file under its name. One implementation per platform
// (output_posix.cc, output_win32.cc); paths are UTF-8 and errors carry the platform's own
// codes (errno, or GetLastError on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "check/os/file.h"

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

// Creates a new, empty file for writing in the folder of `target`, named after it with a suffix
// that no file there has yet; never opens one that exists. `path` receives its name.
std::error_code CreateBeside(const std::string& target, FileHandle& file, std::string& path);

// Starts putting the bytes [offset, offset + length) of a file written on the disk, without
// waiting: a large file then goes to the disk while the rest of it is made, and the flush
// before its rename finds little left to write. Does nothing where the OS has no such call.
void StartWriteback(FileHandle file, std::int64_t offset, std::int64_t length);

// Gives the file `from` the name `to` in one step; an existing `to` is replaced only when
// `replace`, and otherwise makes the rename fail. Returns once the new name is on the disk,
// where the file system can tell; flush the file itself first (FlushToDisk).
std::error_code Rename(const std::string& from, const std::string& to, bool replace);

// Opens an existing device or FIFO (such as /dev/null) for writing in place: there is nothing
// to rename over it.
std::error_code OpenDevice(const std::string& path, FileHandle& file);

// Standard output, to write to without closing it.
FileHandle StandardOutput();

// Removes a file, where a failure has nothing left to report to.
void RemoveQuietly(const std::string& path);

}  // namespace check::os
