// Writing a new file in place of another on POSIX systems.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/os/error.h"
#include "platform/os/interrupt.h"
#include "platform/os/output.h"
#include "platform/os/paths.h"

namespace check::os {
namespace {

FileIdentity IdentityOfStat(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The descriptor that `path` names as one of this process's open files (/dev/fd/3,
// /proc/self/fd/3: the folder of its open files), or -1.
int DescriptorNamed(const std::string& path) {
  const std::string_view name = FileNameOf(path);
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != name.npos) {
    return -1;
  }
  char* folder = ::realpath(FolderOf(path).c_str(), nullptr);
  if (folder == nullptr) return -1;
  const bool own = std::string_view(folder) == "/proc/" + std::to_string(::getpid()) + "/fd";
  std::free(folder);
  return own ? std::stoi(std::string(name)) : -1;
}

// What is at `path` itself, a symlink not followed.
void PlaceOfFile(const struct stat& st, const std::string& path, OutputPlace& place) {
  place.identity = IdentityOfStat(st);
  place.file = path;
  if (S_ISREG(st.st_mode)) {
    place.way = OutputPlace::Way::kReplace;
    place.kind = FileKind::kRegularFile;
    place.read_only = ::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
  } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
    place.way = OutputPlace::Way::kStream;
    place.kind = S_ISFIFO(st.st_mode) ? FileKind::kFifo : FileKind::kDevice;
  } else {
    place.way = OutputPlace::Way::kRefused;
    place.kind = S_ISDIR(st.st_mode)    ? FileKind::kFolder
                 : S_ISSOCK(st.st_mode) ? FileKind::kSocket
                 : S_ISBLK(st.st_mode)  ? FileKind::kDevice
                                        : FileKind::kOther;
  }
}

// A new file `path`: its folder must be there.
std::error_code PlaceOfNewFile(const std::string& path, OutputPlace& place) {
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0) return LastError();
  if (!S_ISDIR(folder.st_mode)) return {ENOTDIR, std::generic_category()};
  place.way = OutputPlace::Way::kNew;
  place.file = path;
  place.identity = IdentityOfStat(folder);
  place.name = FileNameOf(path);
  return {};
}

// Puts the folder's entries of `path` on the disk, a rename into it among them: only then does
// the new name outlast a power cut. A folder that cannot be opened is left alone (one that may
// be written to but not read, say), and so are file systems that cannot sync one (EINVAL).
std::error_code SyncFolderOf(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

std::error_code PlaceOf(const std::string& path, OutputPlace& place) {
  place = {};
  std::string file = path;
  for (int links = 0;; ++links) {
    if (const int descriptor = DescriptorNamed(file); descriptor >= 0) {
      struct stat st {};
      if (::fstat(descriptor, &st) != 0) return LastError();
      PlaceOfFile(st, file, place);
      place.way = OutputPlace::Way::kDescriptor;
      place.descriptor = descriptor;
      return {};
    }
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
      return errno == ENOENT ? PlaceOfNewFile(file, place) : LastError();
    }
    if (!S_ISLNK(st.st_mode)) {
      PlaceOfFile(st, file, place);
      return {};
    }
    // A link is followed to the file it leads to, which the output then replaces: renaming
    // over the link would put a file in its place.
    if (links == 40) return {ELOOP, std::generic_category()};
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlink(file.c_str(), target.data(), target.size());
    if (n < 0) return LastError();
    if (static_cast<std::size_t>(n) >= target.size())
      return {ENAMETOOLONG, std::generic_category()};
    const std::string to(target.data(), static_cast<std::size_t>(n));
    file = to.starts_with('/') ? to : JoinPath(FolderOf(file), to);
  }
}

bool SamePlace(const OutputPlace& a, const OutputPlace& b) {
  const bool a_new = a.way == OutputPlace::Way::kNew;
  if (a_new != (b.way == OutputPlace::Way::kNew) || a.identity != b.identity) return false;
  return !a_new || a.name == b.name;
}

namespace {

// Makes a new file named `pattern`, its XXXXXX before the last `suffix` characters replaced,
// and lists it.
std::error_code CreateListed(std::string_view pattern, int suffix, FileHandle& file,
                             std::string& path) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  TemporaryList list;
  const int fd = ::mkostemps(name.data(), suffix, O_CLOEXEC);
  if (fd < 0) return LastError();
  list.Add(name.data());
  // mkostemp makes the file private; the finished one gets what a new file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    const std::error_code error = LastError();
    ::close(fd);
    ::unlink(name.data());
    list.Remove(name.data());
    return error;
  }
  file = fd;
  path.assign(name.data());
  return {};
}

}  // namespace

std::error_code CreateBeside(const std::string& target, FileHandle& file, std::string& path) {
  return CreateListed(target + ".part-XXXXXX", 0, file, path);
}

std::error_code CreateAside(const std::string& target, FileHandle& file, std::string& path) {
  constexpr std::string_view kSuffix = ".part";
  return CreateListed(JoinPath(FolderOf(target), ".quorvel-XXXXXX").append(kSuffix),
                      static_cast<int>(kSuffix.size()), file, path);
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
  {
    TemporaryList list;
    if (replace && ::rename(from.c_str(), to.c_str()) != 0) return LastError();
    if (!replace) {
      if (const std::error_code error = RenameNoReplace(from, to)) return error;
    }
    list.Remove(from);
  }
  return SyncFolderOf(to);
}

std::error_code OpenDevice(const std::string& path, FileHandle& file,
                           const std::function<void()>& waiting) {
  // Without waiting first: a FIFO that no program reads yet fails with ENXIO.
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    // Written to as a shell's redirect is: a full pipe waits for its reader.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const std::error_code error = LastError();
      ::close(fd);
      return error;
    }
    file = fd;
    return {};
  }
  struct stat st {};
  // ENXIO is also a device without its hardware, which waiting would not bring.
  if (errno != ENXIO || ::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
    return LastError();
  }
  if (waiting) waiting();
  fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastError();
  file = fd;
  return {};
}

std::error_code DuplicateDescriptor(int descriptor, FileHandle& file) {
  const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return LastError();
  file = fd;
  return {};
}

FileHandle StandardOutput() { return STDOUT_FILENO; }

void RemoveQuietly(const std::string& path) {
  TemporaryList list;
  ::unlink(path.c_str());
  list.Remove(path);
}

}  // namespace check::os
