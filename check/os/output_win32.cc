// Writing a new file in place of another on Windows: wide-character paths, the volume serial
// number and file index as a file's identity, and MoveFileExW as the rename.
#include <windows.h>

#include <algorithm>
#include <string>

#include "check/os/error.h"
#include "check/os/output.h"
#include "check/os/wide.h"

namespace check::os {

std::error_code IdentityOf(FileHandle file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return LastError();
  identity = {info.dwVolumeSerialNumber,
              std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
  return {};
}

std::error_code IdentityOf(const std::string& path, FileIdentity& identity, bool& exists) {
  // No access asked for: only the attributes are read, and a file open elsewhere without
  // sharing still answers. A folder opens only with backup semantics.
  const HANDLE file = ::CreateFileW(WindowsPath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  exists = file != INVALID_HANDLE_VALUE;
  if (!exists) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return {static_cast<int>(error), std::system_category()};
  }
  const std::error_code error = IdentityOf(file, identity);
  ::CloseHandle(file);
  return error;
}

std::error_code CreateBeside(const std::string& target, FileHandle& file, std::string& path) {
  // A name from the process, the clock and a counter; CREATE_NEW fails on one that exists, and
  // the next is tried.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = target + ".part-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount()) + "-" + std::to_string(++counter);
    const HANDLE handle =
        ::CreateFileW(WindowsPath(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      file = handle;
      path = name;
      return {};
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return LastError();
  }
  return {ERROR_FILE_EXISTS, std::system_category()};
}

// Windows has no call to start the write-back of a range: the flush before the rename does it
// all.
void StartWriteback(FileHandle, std::int64_t, std::int64_t) {}

std::error_code Rename(const std::string& from, const std::string& to, bool replace) {
  // Write-through: the call returns once the move is on the disk.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  return ::MoveFileExW(WindowsPath(from).c_str(), WindowsPath(to).c_str(), flags)
             ? std::error_code()
             : LastError();
}

std::error_code OpenDevice(const std::string& path, FileHandle& file) {
  const HANDLE handle = ::CreateFileW(WindowsPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file = handle;
  return {};
}

FileHandle StandardOutput() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

void RemoveQuietly(const std::string& path) { ::DeleteFileW(WindowsPath(path).c_str()); }

}  // namespace check::os
