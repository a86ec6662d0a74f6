// A small file read and replaced whole, as the settings file is, on Windows: only a file on a
// disk is read or written, never a pipe or a device; a save goes through a temporary file
// moved over the old one.
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/os/error.h"
#include "platform/os/file.h"
#include "platform/os/whole_file.h"
#include "platform/os/wide.h"

namespace check::os {
namespace {

// A console, a pipe or a device opens too; only a file on a disk is a settings file.
bool OnDisk(HANDLE file) { return ::GetFileType(file) == FILE_TYPE_DISK; }

std::error_code NotOnDisk() { return {ERROR_INVALID_PARAMETER, std::system_category()}; }

std::error_code WriteNew(const std::wstring& path, std::string_view text) {
  OwnedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return LastError();
  std::error_code error = WriteAll(file.get(), text.data(), text.size());
  if (!error) error = FlushToDisk(file.get());
  const std::error_code closed = file.Close();
  if (!error) error = closed;
  return error;
}

// For a folder we may not create files in while the file itself is writable: the text is
// complete before the old one is overwritten, which is the best that can be done there.
std::error_code ReplaceInPlace(const std::wstring& path, std::string_view text) {
  OwnedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return LastError();
  if (!OnDisk(file.get())) return NotOnDisk();
  std::error_code error = WriteAll(file.get(), text.data(), text.size());
  if (!error && !::SetEndOfFile(file.get())) error = LastError();
  const std::error_code closed = file.Close();
  if (!error) error = closed;
  return error;
}

}  // namespace

std::optional<std::string> ReadWhole(const std::string& path, std::size_t max_size,
                                     std::error_code& os_error) {
  os_error.clear();
  OwnedFile file(::CreateFileW(WindowsPath(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      os_error = {static_cast<int>(error), std::system_category()};
    }
    return std::nullopt;
  }
  if (!OnDisk(file.get())) {
    os_error = NotOnDisk();
    return std::nullopt;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
      os_error = LastError();
      return std::nullopt;
    }
    if (n == 0) return text;
    if (text.size() + n > max_size) {
      os_error = {ERROR_FILE_TOO_LARGE, std::system_category()};
      return std::nullopt;
    }
    text.append(buffer, n);
  }
}

std::error_code ReplaceWhole(const std::string& path, std::string_view text, bool existed) {
  const std::wstring target = WindowsPath(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    return NotOnDisk();  // a move would replace it
  }
  if (existed && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // A move would replace a file its owner made read-only; refuse as a write to it would.
    return {ERROR_ACCESS_DENIED, std::system_category()};
  }
  static std::atomic<unsigned> serial{0};
  const std::wstring temp = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(serial.fetch_add(1));
  std::error_code error = WriteNew(temp, text);
  if (!error && !::MoveFileExW(temp.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = LastError();
  }
  if (error) ::DeleteFileW(temp.c_str());
  if (error && existed && error.value() == ERROR_ACCESS_DENIED) {
    error = ReplaceInPlace(target, text);
  }
  return error;
}

}  // namespace check::os
