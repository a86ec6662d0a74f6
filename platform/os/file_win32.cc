// The check run's file calls on Windows: wide-character paths, 64-bit positions, the sharing
// that lets other programs go on writing a file while it is checked, and the report log's
// lock.
#include <windows.h>

#include <algorithm>

#include "platform/os/error.h"
#include "platform/os/file.h"
#include "platform/os/wide.h"

namespace check::os {
namespace {

// The attributes of what `path` names. GetFileAttributesW tells a symlink's own; the link is
// followed by opening it for its attributes alone, which neither reads nor locks the target.
bool TargetAttributes(const std::wstring& path, DWORD& attributes, std::error_code& error) {
  attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = LastError();
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known =
      handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info) != 0;
  if (known) attributes = info.dwFileAttributes;
  if (!known) error = LastError();
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  return known;
}

}  // namespace

FileKind KindOf(const std::string& path, std::error_code& error) {
  DWORD attributes = 0;
  if (!TargetAttributes(WindowsPath(path), attributes, error)) return FileKind::kUnknown;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::kDevice;
  return FileKind::kRegularFile;
}

bool OpenForReading(const std::string& path, FileHandle& file, std::int64_t& size,
                    std::error_code& error) {
  const HANDLE handle =
      ::CreateFileW(WindowsPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastError();
    return false;
  }
  // A console, a pipe or a device opens too; only a file on a disk has a size to check.
  LARGE_INTEGER file_size{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &file_size)) {
    error = ::GetLastError() != NO_ERROR
                ? LastError()
                : std::error_code(ERROR_INVALID_PARAMETER, std::system_category());
    ::CloseHandle(handle);
    return false;
  }
  file = handle;
  size = file_size.QuadPart;
  return true;
}

std::int64_t ReadAt(FileHandle file, std::int64_t position, void* buffer, std::size_t length,
                    std::error_code& error) {
  DWORD read = 0;
  const DWORD want = length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(length);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position));
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  if (!::ReadFile(file, buffer, want, &read, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;  // a position past the end
    error = LastError();
    return -1;
  }
  return read;
}

// Windows tells no cache residency cheaply, and serialises the reads of a handle opened for
// synchronous access anyway: a file is read front to back by one thread.
bool InPageCache(FileHandle, std::int64_t, std::int64_t) { return false; }

void Close(FileHandle file) { ::CloseHandle(file); }

std::error_code CloseWritten(FileHandle file) {
  return ::CloseHandle(file) ? std::error_code() : LastError();
}

std::int64_t Seek(FileHandle file, std::int64_t offset, int whence, std::error_code& error) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  // FILE_BEGIN, FILE_CURRENT and FILE_END are 0, 1 and 2.
  if (!::SetFilePointerEx(file, distance, &position, static_cast<DWORD>(whence))) {
    error = LastError();
    return -1;
  }
  return position.QuadPart;
}

std::error_code WriteAll(FileHandle file, const void* data, std::size_t size, WriteAt at) {
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    // This offset writes at the end of the file, even when another program wrote there
    // meanwhile.
    OVERLAPPED at_end{};
    at_end.Offset = at_end.OffsetHigh = MAXDWORD;
    DWORD written = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    if (!::WriteFile(file, bytes + done, want, &written, at == WriteAt::kEnd ? &at_end : nullptr)) {
      return LastError();
    }
    if (written == 0) return {ERROR_WRITE_FAULT, std::system_category()};
    done += written;
  }
  return {};
}

std::int64_t CopyRange(FileHandle from, std::int64_t position, FileHandle to, std::size_t length,
                       std::error_code& error) {
  return CopyThroughBuffer(from, position, to, length, error);
}

std::error_code FlushToDisk(FileHandle file) {
  return ::FlushFileBuffers(file) ? std::error_code() : LastError();
}

LogOpening OpenLog(const std::string& path, FileHandle& log, std::error_code& error) {
  // CREATE_NEW: the name must be free, so that a symlink or junction planted at one of the
  // log's predictable names is never written through, nor a log of another run into.
  const HANDLE file =
      ::CreateFileW(WindowsPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return LogOpening::kTaken;
    error = LastError();
    return LogOpening::kFailed;
  }
  log = file;
  return LogOpening::kOpened;
}

std::error_code AppendToLog(FileHandle log, std::string_view bytes) {
  // The bytes reach the OS with WriteFile; FlushFileBuffers would push them on to the disk, a
  // wait per line that the report does not need.
  LARGE_INTEGER before{};
  if (!::GetFileSizeEx(log, &before)) return LastError();
  const std::error_code error = WriteAll(log, bytes.data(), bytes.size(), WriteAt::kEnd);
  if (error && ::SetFilePointerEx(log, before, nullptr, FILE_BEGIN)) {
    ::SetEndOfFile(log);  // a full disk takes part of a line: the log keeps only whole lines
  }
  return error;
}

std::error_code CloseLog(FileHandle log) {
  if (!::CloseHandle(log)) return LastError();
  return {};
}

}  // namespace check::os
