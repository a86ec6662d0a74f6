// Writing a new file in place of another on Windows: wide-character paths, the volume serial
// number and file index as a file's identity, and MoveFileExW as the rename.
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/os/error.h"
#include "platform/os/interrupt.h"
#include "platform/os/output.h"
#include "platform/os/paths.h"
#include "platform/os/wide.h"

namespace check::os {
namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of(kPathSeparators);
  if (separator == std::string::npos) return ".";
  return separator == 0 || path[separator - 1] == ':' ? path.substr(0, separator + 1)
                                                      : path.substr(0, separator);
}

// Makes a new file named `prefix` + a number + `suffix` (CREATE_NEW fails on one that exists,
// and the next number is tried), and lists it. Shared for deletion, so that an interrupt can
// remove it while this program holds it open.
std::error_code CreateListed(const std::string& prefix, std::string_view suffix, FileHandle& file,
                             std::string& path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + std::to_string(::GetCurrentProcessId()) + "-" +
                       std::to_string(::GetTickCount()) + "-" + std::to_string(++counter);
    name.append(suffix);
    TemporaryList list;
    const HANDLE handle = ::CreateFileW(WindowsPath(name).c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      list.Add(name);
      file = handle;
      path = name;
      return {};
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return LastError();
  }
  return {ERROR_FILE_EXISTS, std::system_category()};
}

}  // namespace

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

std::error_code PlaceOf(const std::string& path, OutputPlace& place) {
  place = {};
  place.file = path;
  std::error_code error;
  place.kind = KindOf(path, error);
  bool exists = false;
  switch (place.kind) {
    case FileKind::kRegularFile: {
      place.way = OutputPlace::Way::kReplace;
      const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
      place.read_only =
          attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
      return IdentityOf(path, place.identity, exists);
    }
    case FileKind::kDevice:  // NUL, a console: its identity where it has one
      place.way = OutputPlace::Way::kStream;
      IdentityOf(path, place.identity, exists);
      return {};
    case FileKind::kUnknown:
      break;
    default:
      place.way = OutputPlace::Way::kRefused;
      return {};
  }
  // Nothing there, or nothing the OS could look at: a new file, in a folder that must be there.
  if (const std::error_code folder_error = IdentityOf(FolderOf(path), place.identity, exists)) {
    return folder_error;
  }
  if (!exists) return {ERROR_PATH_NOT_FOUND, std::system_category()};
  place.kind = FileKind::kUnknown;
  place.name = FileNameOf(path);
  return {};
}

bool SamePlace(const OutputPlace& a, const OutputPlace& b) {
  const bool a_new = a.way == OutputPlace::Way::kNew;
  if (a_new != (b.way == OutputPlace::Way::kNew) || a.identity != b.identity) return false;
  // Names in one folder are told apart without regard to case.
  return !a_new || ::CompareStringOrdinal(Widen(a.name).c_str(), -1, Widen(b.name).c_str(), -1,
                                          TRUE) == CSTR_EQUAL;
}

std::error_code CreateBeside(const std::string& target, FileHandle& file, std::string& path) {
  return CreateListed(target + ".part-", "", file, path);
}

std::error_code CreateAside(const std::string& target, FileHandle& file, std::string& path) {
  return CreateListed(JoinPath(FolderOf(target), ".quorvel-"), ".part", file, path);
}

// Windows has no call to start the write-back of a range: the flush before the rename does it
// all.
void StartWriteback(FileHandle, std::int64_t, std::int64_t) {}

std::error_code Rename(const std::string& from, const std::string& to, bool replace) {
  // Write-through: the call returns once the move is on the disk.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  TemporaryList list;
  if (!::MoveFileExW(WindowsPath(from).c_str(), WindowsPath(to).c_str(), flags)) {
    return LastError();
  }
  list.Remove(from);
  return {};
}

// A named pipe's client never waits for its server here: the open fails at once, as it does
// where no instance is free, so there is no wait to tell.
std::error_code OpenDevice(const std::string& path, FileHandle& file,
                           const std::function<void()>& /*waiting*/) {
  const HANDLE handle = ::CreateFileW(WindowsPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file = handle;
  return {};
}

// Windows has no names for a program's open files.
std::error_code DuplicateDescriptor(int, FileHandle&) {
  return {ERROR_INVALID_HANDLE, std::system_category()};
}

FileHandle StandardOutput() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

void RemoveQuietly(const std::string& path) {
  TemporaryList list;
  ::DeleteFileW(WindowsPath(path).c_str());
  list.Remove(path);
}

}  // namespace check::os
