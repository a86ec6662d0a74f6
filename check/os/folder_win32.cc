// Listing a folder on Windows.
#include <windows.h>

#include "check/os/error.h"
#include "check/os/folder.h"
#include "check/os/paths.h"
#include "check/os/wide.h"

namespace check::os {
namespace {

// The entry's own kind: a reparse point (a symlink, a junction) is not looked through.
FileKind KindOfEntry(const WIN32_FIND_DATAW& found) {
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::kSymlink;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kFolder;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::kDevice;
  return FileKind::kRegularFile;
}

}  // namespace

// Reparse points below the walked folder are never listed, so no loop can form: no identity
// is needed, and none is told (asking for one would open every folder once more).
std::error_code ListFolder(const std::string& dir, bool /*follow*/,
                           std::vector<FolderEntry>& entries, FolderIdentity& identity) {
  identity = {};
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileExW(WindowsPath(JoinPath(dir, "*")).c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    // The root folder of an empty drive has not even "." and "..".
    return ::GetLastError() == ERROR_FILE_NOT_FOUND ? std::error_code() : LastError();
  }
  std::error_code error;
  try {
    do {
      const std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      entries.push_back({Narrow(name), KindOfEntry(found)});
    } while (::FindNextFileW(search, &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) error = LastError();
  } catch (...) {
    ::FindClose(search);
    throw;
  }
  ::FindClose(search);
  return error;
}

}  // namespace check::os
