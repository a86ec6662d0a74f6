// The folder walk's calls on Windows: each name opened relative to its folder's open handle
// (NtCreateFile with a root directory, the one call Windows has for it), a reparse point opened
// as itself and refused, never looked through. The relative open needs nothing of the names
// above the folder, so nothing done to them meanwhile (a folder renamed, a junction put in its
// place) changes what is opened; the alternative, full paths below folders held open without
// delete sharing, would rest on every file system refusing those renames, and would keep other
// programs from renaming the walked folders while a check runs.
#include <windows.h>
// After windows.h, whose types it uses.
#include <winternl.h>

#include <cstdint>
#include <vector>

#include "platform/os/error.h"
#include "platform/os/folder.h"
#include "platform/os/wide.h"

namespace check::os {
namespace {

constexpr NTSTATUS kFileIsAFolder = static_cast<NTSTATUS>(0xC00000BA);
constexpr NTSTATUS kNotAFolder = static_cast<NTSTATUS>(0xC0000103);

std::error_code StatusError(NTSTATUS status) {
  return {static_cast<int>(::RtlNtStatusToDosError(status)), std::system_category()};
}

// What a listing or the attributes of an open entry say it is: a reparse point (a symlink, a
// junction) is not looked through.
FileKind KindOfAttributes(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::kSymlink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::kDevice;
  return FileKind::kRegularFile;
}

// Opens entry `name` of `folder` itself, a reparse point as the reparse point.
NTSTATUS OpenIn(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG share,
                ULONG options, HANDLE& opened) {
  std::wstring wide = Widen(name);
  UNICODE_STRING object_name{};
  object_name.Buffer = wide.data();
  object_name.Length = object_name.MaximumLength =
      static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  return ::NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, share,
                        FILE_OPEN, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT,
                        nullptr, 0);
}

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool InfoOf(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
  return ::GetFileInformationByHandle(file, &info) != 0;
}

// What entry `name` of `folder` is: kUnknown when it cannot be looked at.
FileKind KindIn(HANDLE folder, const std::string& name) {
  HANDLE entry = nullptr;
  if (!NT_SUCCESS(OpenIn(folder, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN_FOR_BACKUP_INTENT,
                         entry))) {
    return FileKind::kUnknown;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const FileKind kind =
      InfoOf(entry, info) ? KindOfAttributes(info.dwFileAttributes) : FileKind::kUnknown;
  ::CloseHandle(entry);
  return kind;
}

// Whether `opened` is what it was opened as, else closes it and tells what it is.
bool Is(FileKind wanted, HANDLE opened, FileKind& kind, std::error_code& error) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!InfoOf(opened, info)) {
    error = LastError();
    kind = FileKind::kUnknown;
  } else {
    kind = KindOfAttributes(info.dwFileAttributes);
  }
  if (kind == wanted) return true;
  ::CloseHandle(opened);
  if (!error) error = {ERROR_CANT_ACCESS_FILE, std::system_category()};
  return false;
}

}  // namespace

// Handles cost nothing worth counting, and the path limit bounds the depth: the whole chain is
// held, so no folder is ever opened twice and no identity is needed to tell it is the same.
std::size_t FoldersHeld() { return SIZE_MAX; }

std::error_code OpenNamedFolder(const std::string& path, FileHandle& folder) {
  const HANDLE handle = ::CreateFileW(
      WindowsPath(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  folder = handle;
  return {};
}

std::error_code OpenSubfolder(FileHandle parent, const std::string& name, FileHandle& folder,
                              FileKind& kind) {
  HANDLE handle = nullptr;
  const NTSTATUS status =
      OpenIn(parent, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll,
             FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, handle);
  if (!NT_SUCCESS(status)) {
    kind = status == kNotAFolder ? KindIn(parent, name) : FileKind::kUnknown;
    return StatusError(status);
  }
  std::error_code error;
  if (!Is(FileKind::kFolder, handle, kind, error)) return error;  // a junction, a folder link
  folder = handle;
  return {};
}

// Reparse points below the walked folder are never followed, so no loop can form: no identity
// is needed, and none is told.
std::error_code IdentityOfFolder(FileHandle, FolderIdentity& identity) {
  identity = {};
  return {};
}

std::error_code ListFolder(FileHandle folder, std::vector<FolderEntry>& entries,
                           FolderIdentity& identity) {
  identity = {};
  // 64 KiB, as a network file system takes at most in one go; aligned for the records.
  std::vector<LONGLONG> buffer(8192);
  for (;;) {
    if (!::GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
      // The root folder of an empty drive has not even "." and "..".
      const DWORD code = ::GetLastError();
      return code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND ? std::error_code()
                                                                         : LastError();
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
    for (;;) {
      const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
      const std::wstring_view name(found->FileName, found->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        entries.push_back({Narrow(name), KindOfAttributes(found->FileAttributes)});
      }
      if (found->NextEntryOffset == 0) break;
      bytes += found->NextEntryOffset;
    }
  }
}

bool OpenFileIn(FileHandle folder, const std::string& name, FileHandle& file, std::int64_t& size,
                FileKind& kind, std::error_code& error) {
  HANDLE handle = nullptr;
  // Shared as OpenForReading shares a file: others may go on writing it.
  const NTSTATUS status =
      OpenIn(folder, name, FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
             FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, handle);
  if (!NT_SUCCESS(status)) {
    error = StatusError(status);
    kind = status == kFileIsAFolder ? FileKind::kFolder : KindIn(folder, name);
    return false;
  }
  if (!Is(FileKind::kRegularFile, handle, kind, error)) return false;
  // Only a file on a disk has a size to check.
  LARGE_INTEGER file_size{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &file_size)) {
    error = ::GetLastError() != NO_ERROR
                ? LastError()
                : std::error_code(ERROR_INVALID_PARAMETER, std::system_category());
    kind = FileKind::kUnknown;
    ::CloseHandle(handle);
    return false;
  }
  file = handle;
  size = file_size.QuadPart;
  return true;
}

std::error_code IdentityIn(FileHandle folder, const std::string& name, FileIdentity& identity) {
  HANDLE entry = nullptr;
  const NTSTATUS status =
      OpenIn(folder, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN_FOR_BACKUP_INTENT, entry);
  if (!NT_SUCCESS(status)) return StatusError(status);
  const std::error_code error = IdentityOf(entry, identity);
  ::CloseHandle(entry);
  return error;
}

}  // namespace check::os
