// Writing a new file in place of another on POSIX systems.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "check/os/error.h"
#include "check/os/output.h"

namespace check::os {
namespace {

FileIdentity IdentityOfStat(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Puts the folder's entries of `path` on the disk, a rename into it among them: only then does
// the new name outlast a power cut. A folder that cannot be opened is left alone (one that may
// be written to but not read, say), and so are file systems that cannot sync one (EINVAL).
std::error_code SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  std::error_code error;
  if (::fsync(fd) != 0 && errno != EINVAL) error = LastError();
  ::close(fd);
  return error;
}

// The no-replace rename, as the file system offers it.
std::error_code RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // A file system without the no-replace rename: a second name made by link() fails where one
  // exists, as the rename would.
  if (::link(from.c_str(), to.c_str()) != 0) return LastError();
  ::unlink(from.c_str());
  return {};
}

}  // namespace

std::error_code IdentityOf(const std::string& path, FileIdentity& identity, bool& exists) {
  struct stat st {};
  exists = ::stat(path.c_str(), &st) == 0;
  if (!exists) return errno == ENOENT ? std::error_code() : LastError();
  identity = IdentityOfStat(st);
  return {};
}

std::error_code IdentityOf(FileHandle file, FileIdentity& identity) {
  struct stat st {};
  if (::fstat(file, &st) != 0) return LastError();
  identity = IdentityOfStat(st);
  return {};
}

std::error_code CreateBeside(const std::string& target, FileHandle& file, std::string& path) {
  std::vector<char> name(target.begin(), target.end());
  for (const char c : std::string_view(".part-XXXXXX")) name.push_back(c);
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return LastError();
  // mkostemp makes the file private; the finished one gets what a new file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    const std::error_code error = LastError();
    ::close(fd);
    ::unlink(name.data());
    return error;
  }
  file = fd;
  path.assign(name.data());
  return {};
}

void StartWriteback(FileHandle file, std::int64_t offset, std::int64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  // Only a hint: a failure here shows again, and is told, at the flush.
  ::sync_file_range(file, offset, length, SYNC_FILE_RANGE_WRITE);
#else
  (void)file, (void)offset, (void)length;
#endif
}

std::error_code Rename(const std::string& from, const std::string& to, bool replace) {
  if (replace && ::rename(from.c_str(), to.c_str()) != 0) return LastError();
  if (!replace) {
    if (const std::error_code error = RenameNoReplace(from, to)) return error;
  }
  return SyncFolderOf(to);
}

std::error_code OpenDevice(const std::string& path, FileHandle& file) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastError();
  file = fd;
  return {};
}

FileHandle StandardOutput() { return STDOUT_FILENO; }

void RemoveQuietly(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace check::os
