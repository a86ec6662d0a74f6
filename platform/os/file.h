// The operating system calls behind the check run's files: telling a regular file from
// anything else, reading an input file front to back, and creating and appending to the
// report log. One implementation per platform (file_posix.cc, file_win32.cc); paths are
// UTF-8 and errors carry the platform's own codes (errno, or GetLastError on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_kind.h"

namespace check::os {

#ifdef _WIN32
using FileHandle = void*;  // a HANDLE, kept opaque so that callers need no <windows.h>
// What the OS gives instead of a file it could not open (INVALID_HANDLE_VALUE).
inline const FileHandle kNoFile = reinterpret_cast<FileHandle>(static_cast<std::intptr_t>(-1));
#else
using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;
#endif

// What `path` names, symlinks followed, found without opening it (opening a FIFO could wait
// for ever). kUnknown with the OS's reason in `error` when the OS cannot tell.
FileKind KindOf(const std::string& path, std::error_code& error);

// Opens a regular file for reading only, letting other programs read and write it meanwhile,
// and tells its size. Never blocks on a FIFO; anything but a regular file is refused.
bool OpenForReading(const std::string& path, FileHandle& file, std::int64_t& size,
                    std::error_code& error);

#ifndef _WIN32
// What a file of `mode` (a stat's st_mode) is.
FileKind KindOfMode(unsigned mode);

// Takes `fd`, just opened for reading with O_NONBLOCK, as OpenForReading does: a regular file
// only, made blocking, its size told; anything else is closed and its kind told, with `error`
// set where the OS could not look.
bool TakeForReading(int fd, FileHandle& file, std::int64_t& size, FileKind& kind,
                    std::error_code& error);
#endif

// Reads up to `length` bytes starting at byte `position` of the file; several threads may
// read one file at once. Returns the count read, 0 at the end of the file, or -1 with `error`
// set.
std::int64_t ReadAt(FileHandle file, std::int64_t position, void* buffer, std::size_t length,
                    std::error_code& error);

// True when the bytes [offset, offset + length) of the file are all in the OS's page cache,
// so that reading them costs no disk time; false when unsure. Reading uncached segments from
// several threads at once would make a hard disk seek between them.
bool InPageCache(FileHandle file, std::int64_t offset, std::int64_t length);

void Close(FileHandle file);

// Closes a file written to, telling the error a close may be the first to report.
std::error_code CloseWritten(FileHandle file);

// A file owned by one scope: closed on every way out, or at once by Close().
class OwnedFile {
 public:
  explicit OwnedFile(FileHandle file) : file_(file) {}
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  ~OwnedFile() {
    if (valid()) os::Close(file_);
  }
  bool valid() const { return file_ != kNoFile; }
  FileHandle get() const { return file_; }
  // Closes now, telling the error a close may be the first to report.
  std::error_code Close() {
    const FileHandle file = file_;
    file_ = kNoFile;
    return CloseWritten(file);
  }

 private:
  FileHandle file_;
};

// Where WriteAll puts the bytes.
enum class WriteAt {
  kPosition,  // at the file's current position, moving it on
  kEnd,       // at the file's end, even where another program wrote there meanwhile
};

// Writes all `size` bytes, as many calls as the OS takes. On POSIX systems kEnd needs a file
// opened for appending, as the report log is.
std::error_code WriteAll(FileHandle file, const void* data, std::size_t size,
                         WriteAt at = WriteAt::kPosition);

// Copies `length` bytes of `from`, starting at byte `position`, into `to` at its position,
// moving it on. Where the OS can, the bytes go from file to file inside it (Linux's
// copy_file_range), never through the program; elsewhere through a buffer. Returns the count
// copied, fewer than `length` only where `from` ends first, or -1 with `error` set.
std::int64_t CopyRange(FileHandle from, std::int64_t position, FileHandle to, std::size_t length,
                       std::error_code& error);

// CopyRange through a buffer, read with ReadAt and written with WriteAll.
std::int64_t CopyThroughBuffer(FileHandle from, std::int64_t position, FileHandle to,
                               std::size_t length, std::error_code& error);

// Moves the file's position as a muxer that fills in sizes afterwards asks: `whence` is 0 (from
// the start), 1 (from the position) or 2 (from the end). Returns the new position, or -1 with
// `error` set.
std::int64_t Seek(FileHandle file, std::int64_t offset, int whence, std::error_code& error);

// Waits until the data written to the file are on the disk itself, not only in the OS's cache.
// A file written aside is flushed before it is renamed into its place: a file system that
// allocates its blocks late may put the rename on the disk first, and after a power cut the
// name would hold zeros or nothing instead of the old file or the new one.
std::error_code FlushToDisk(FileHandle file);

// How creating a report log went.
enum class LogOpening {
  kOpened,
  kTaken,   // something is at the name already: a log of another run, a link, a FIFO, a folder
  kFailed,  // the OS's error tells why
};

// Creates the report log at `path` for appending, only when nothing is at the name: two runs
// racing for one name never share a file, and a log left by a run before is never written
// into. A symlink (on Windows a reparse point) at the name is never followed, a FIFO never
// waited on: both are a name taken. Other programs may read the log meanwhile. `error` is set
// for kFailed.
LogOpening OpenLog(const std::string& path, FileHandle& log, std::error_code& error);

// Appends `bytes` at the log's end. When the write fails, the log is cut back to its length
// before it, so that no part of `bytes` stays. Returns the OS's error, or no error once all
// bytes reached the OS.
std::error_code AppendToLog(FileHandle log, std::string_view bytes);

// Closes the log. Returns an error the OS reports only at the close.
std::error_code CloseLog(FileHandle log);

}  // namespace check::os
