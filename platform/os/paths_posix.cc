// Program folder, absolute paths and new folders on POSIX systems.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/os/error.h"
#include "platform/os/paths.h"

namespace check::os {

std::string ProgramDir() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) throw std::system_error(LastError(), "/proc/self/exe");
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string exe(buffer.data(), static_cast<std::size_t>(n));
      const std::size_t slash = exe.rfind('/');
      return slash == 0 ? "/" : exe.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw std::system_error(LastError(), "getcwd");
    buffer.resize(buffer.size() * 2);
  }
  std::string_view relative = path;
  while (relative.starts_with("./")) {
    relative.remove_prefix(2);
    while (relative.starts_with('/')) relative.remove_prefix(1);
  }
  if (relative == ".") relative = {};
  std::string absolute = buffer.data();
  if (absolute.back() != '/' && !relative.empty()) absolute += '/';
  return absolute.append(relative);
}

std::error_code CreateFolders(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  return error;
}

}  // namespace check::os
