// Disk: the seam between the programs and the OS's calls for files read (by name, or in a
// walked folder) and files committed under their name, where the fault tests make a read or a flush
// fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/file_kind.h"
#include "platform/os/file.h"

namespace check {

// Where input files are opened and read, and files written aside are flushed before they take
// their name: the OS's calls, as the programs use them; the fault tests derive a disk that
// fails where they want, without replacing the C library's.
class Disk {
 public:
  virtual bool OpenForReading(const std::string& path, os::FileHandle& file, std::int64_t& size,
                              std::error_code& error);
  // Opens `name`, an entry of a walked folder open as `folder`, as os::OpenFileIn does: no link
  // followed, anything but a regular file refused with its kind. `path` names the entry as the
  // report does, for a disk that tells one file from another.
  virtual bool OpenInFolder(os::FileHandle folder, const std::string& name, const std::string& path,
                            os::FileHandle& file, std::int64_t& size, FileKind& kind,
                            std::error_code& error);
  // Several threads may read one file at once.
  virtual std::int64_t ReadAt(os::FileHandle file, std::int64_t position, void* buffer,
                              std::size_t length, std::error_code& error);
  // Copies bytes of a file opened for reading into a file written (os::CopyRange).
  virtual std::int64_t CopyRange(os::FileHandle from, std::int64_t position, os::FileHandle to,
                                 std::size_t length, std::error_code& error);
  virtual std::error_code FlushToDisk(os::FileHandle file);

  // Puts a file written aside at `temporary` under the name `target`, over an existing one only
  // when `replace`: flushed to the disk, closed (on every path), then renamed. On failure the
  // temporary stays for the caller to remove and `target` keeps what it had.
  std::error_code CommitAside(os::FileHandle file, const std::string& temporary,
                              const std::string& target, bool replace);

 protected:
  ~Disk() = default;
};

// The OS's own disk, shared by every check.
Disk& OsDisk();

}  // namespace check
