// The folder walk's calls on POSIX systems: each name opened in its folder's descriptor
// (openat), no link followed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/os/error.h"
#include "platform/os/folder.h"

namespace check::os {
namespace {

// The entry's own kind, from the listing when the file system tells it there.
FileKind KindOfEntry(int dir, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return FileKind::kRegularFile;
    case DT_DIR:
      return FileKind::kFolder;
    case DT_LNK:
      return FileKind::kSymlink;
    case DT_FIFO:
      return FileKind::kFifo;
    case DT_SOCK:
      return FileKind::kSocket;
    case DT_CHR:
    case DT_BLK:
      return FileKind::kDevice;
    default:
      break;
  }
  struct stat st {};
  if (::fstatat(dir, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return FileKind::kUnknown;
  return KindOfMode(st.st_mode);
}

// What entry `name` of `folder` is, itself: kUnknown when the OS cannot tell.
FileKind KindIn(int folder, const char* name) {
  struct stat st {};
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return FileKind::kUnknown;
  return KindOfMode(st.st_mode);
}

FolderIdentity IdentityOfStat(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

// A few dozen: a capture tree is never that deep, so no folder is opened twice in one, and a
// process's descriptors (1024 at least) are left to the files, the log and the exports.
std::size_t FoldersHeld() { return 32; }

std::error_code OpenNamedFolder(const std::string& path, FileHandle& folder) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  folder = fd;
  return {};
}

std::error_code OpenSubfolder(FileHandle parent, const std::string& name, FileHandle& folder,
                              FileKind& kind) {
  // A symlink at the name fails (ELOOP), and anything else that is no folder (ENOTDIR).
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const std::error_code error = LastError();
    kind = errno == ELOOP || errno == ENOTDIR ? KindIn(parent, name.c_str()) : FileKind::kUnknown;
    return error;
  }
  folder = fd;
  return {};
}

std::error_code IdentityOfFolder(FileHandle folder, FolderIdentity& identity) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return LastError();
  identity = IdentityOfStat(st);
  return {};
}

std::error_code ListFolder(FileHandle folder, std::vector<FolderEntry>& entries,
                           FolderIdentity& identity) {
  if (const std::error_code error = IdentityOfFolder(folder, identity)) return error;
  // A descriptor of its own, for the listing to own and close: the folder stays open in the
  // walk's chain.
  const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return LastError();
  // Closed on every way out, also when memory for an entry runs out; closes fd too.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(fd), &::closedir);
  if (!listing) {
    const std::error_code error = LastError();
    ::close(fd);
    return error;
  }
  std::error_code error;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) error = LastError();
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.push_back({entry->d_name, KindOfEntry(fd, *entry)});
  }
  return error;
}

bool OpenFileIn(FileHandle folder, const std::string& name, FileHandle& file, std::int64_t& size,
                FileKind& kind, std::error_code& error) {
  // O_NOFOLLOW: a symlink at the name fails (ELOOP); O_NONBLOCK: a FIFO would otherwise wait
  // for a writer; a socket fails (ENXIO).
  const int fd =
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = LastError();
    kind = KindIn(folder, name.c_str());
    return false;
  }
  return TakeForReading(fd, file, size, kind, error);
}

std::error_code IdentityIn(FileHandle folder, const std::string& name, FileIdentity& identity) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  const FolderIdentity both = IdentityOfStat(st);
  identity = {both.first, both.second};
  return {};
}

}  // namespace check::os
