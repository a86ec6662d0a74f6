// Program folder, absolute paths and new folders on Windows.
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/os/error.h"
#include "platform/os/paths.h"
#include "platform/os/wide.h"

namespace check::os {

std::string ProgramDir() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) {
      throw std::system_error(LastError(), "GetModuleFileNameW");
    }
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);  // cut short: the path is longer than the buffer
  }
  const std::size_t separator = exe.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return Narrow(exe);
  // The folder of a program at a drive's root keeps its separator: "C:\".
  const bool root = separator > 0 && exe[separator - 1] == L':';
  return Narrow(exe.substr(0, root ? separator + 1 : separator));
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = Widen(path);
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    throw std::system_error(LastError(), path);
  }
  std::wstring full(size, L'\0');
  size = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  full.resize(size);
  return Narrow(full);
}

std::error_code CreateFolders(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(Widen(dir)), error);
  return error;
}

}  // namespace check::os
