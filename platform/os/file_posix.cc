// The check run's file calls on POSIX systems.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/os/error.h"
#include "platform/os/file.h"

namespace check::os {

FileKind KindOfMode(unsigned mode) {
  if (S_ISREG(mode)) return FileKind::kRegularFile;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  return FileKind::kOther;
}

FileKind KindOf(const std::string& path, std::error_code& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = LastError();
    return FileKind::kUnknown;
  }
  return KindOfMode(st.st_mode);
}

bool OpenForReading(const std::string& path, FileHandle& file, std::int64_t& size,
                    std::error_code& error) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = LastError();
    return false;
  }
  FileKind kind = FileKind::kUnknown;
  if (!TakeForReading(fd, file, size, kind, error)) {
    if (!error) error = std::error_code(EINVAL, std::generic_category());
    return false;
  }
  return true;
}

bool TakeForReading(int fd, FileHandle& file, std::int64_t& size, FileKind& kind,
                    std::error_code& error) {
  struct stat st {};
  const bool is_stat = ::fstat(fd, &st) == 0;
  if (!is_stat || !S_ISREG(st.st_mode)) {
    if (!is_stat) error = LastError();
    kind = is_stat ? KindOfMode(st.st_mode) : FileKind::kUnknown;
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  file = fd;
  size = st.st_size;
  return true;
}

std::int64_t ReadAt(FileHandle file, std::int64_t position, void* buffer, std::size_t length,
                    std::error_code& error) {
  for (;;) {
    const ssize_t n = ::pread(file, buffer, length, static_cast<off_t>(position));
    if (n >= 0) return n;
    if (errno != EINTR) {
      error = LastError();
      return -1;
    }
  }
}

namespace {

#if defined(__linux__) && !defined(SYS_cachestat) &&                                         \
    (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || \
     defined(__riscv))
#define SYS_cachestat 451  // the number every one of these architectures gave it (Linux 6.5)
#endif

// How many of the pages of [start, start + span) the page cache holds, as Linux 6.5 and later
// count them without a mapping (cachestat), several times as fast as mincore over one; -1
// where the kernel cannot tell.
std::int64_t CachedPages(FileHandle file, std::int64_t start, std::int64_t span) {
#ifdef SYS_cachestat
  static std::atomic<bool> unsupported{false};
  if (unsupported.load(std::memory_order_relaxed)) return -1;
  struct {
    std::uint64_t offset, length;
  } range{static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(span)};
  struct {
    std::uint64_t cache, dirty, writeback, evicted, recently_evicted;
  } counts{};
  if (::syscall(SYS_cachestat, file, &range, &counts, 0) == 0) {
    return static_cast<std::int64_t>(counts.cache);
  }
  if (errno == ENOSYS) unsupported.store(true, std::memory_order_relaxed);
#else
  (void)file, (void)start, (void)span;
#endif
  return -1;
}

}  // namespace

bool InPageCache(FileHandle file, std::int64_t offset, std::int64_t length) {
  if (length <= 0) return true;
  const std::int64_t page = ::sysconf(_SC_PAGESIZE);
  const std::int64_t start = offset / page * page;
  const auto span = static_cast<std::size_t>(offset + length - start);
  const auto pages = static_cast<std::int64_t>((span + static_cast<std::size_t>(page) - 1) /
                                               static_cast<std::size_t>(page));
  if (const std::int64_t cached = CachedPages(file, start, static_cast<std::int64_t>(span));
      cached >= 0) {
    return cached >= pages;
  }
  // A mapping that is never touched costs no page faults; mincore then reports which of its
  // pages the page cache holds. The vector comes before the mapping, which out of memory here
  // would otherwise leave behind.
  std::vector<unsigned char> resident(static_cast<std::size_t>(pages));
  void* const map = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, file, static_cast<off_t>(start));
  if (map == MAP_FAILED) return false;
  const bool known = ::mincore(map, span, resident.data()) == 0;
  ::munmap(map, span);
  return known && std::all_of(resident.begin(), resident.end(),
                              [](unsigned char pages) { return (pages & 1) != 0; });
}

void Close(FileHandle file) { ::close(file); }

std::error_code CloseWritten(FileHandle file) {
  if (::close(file) != 0 && errno != EINTR) return LastError();
  return {};
}

std::int64_t Seek(FileHandle file, std::int64_t offset, int whence, std::error_code& error) {
  const off_t position = ::lseek(file, offset, whence);
  if (position < 0) error = LastError();
  return position;
}

std::error_code WriteAll(FileHandle file, const void* data, std::size_t size, WriteAt) {
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(file, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return {EIO, std::generic_category()};
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::int64_t CopyRange(FileHandle from, std::int64_t position, FileHandle to, std::size_t length,
                       std::error_code& error) {
  std::size_t done = 0;
  while (done < length) {
    auto in = static_cast<loff_t>(position + static_cast<std::int64_t>(done));
    const ssize_t n = ::copy_file_range(from, &in, to, nullptr, length - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) break;  // `from` ends here
    if (errno == EINTR) continue;
    // A kernel or file system that cannot copy between these two files: the same through a
    // buffer (a real fault shows there again).
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF) {
      const std::int64_t rest = CopyThroughBuffer(from, position + static_cast<std::int64_t>(done),
                                                  to, length - done, error);
      return rest < 0 ? -1 : static_cast<std::int64_t>(done) + rest;
    }
    error = LastError();
    return -1;
  }
  return static_cast<std::int64_t>(done);
}

std::error_code FlushToDisk(FileHandle file) {
  return ::fsync(file) == 0 ? std::error_code() : LastError();
}

LogOpening OpenLog(const std::string& path, FileHandle& log, std::error_code& error) {
  // O_EXCL: the name must be free, and with O_CREAT it also keeps a symlink at the name from
  // being followed (the log's names are predictable, so in a shared folder one planted there
  // could send the report elsewhere) and a FIFO from being opened at all.
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return LogOpening::kTaken;
    error = LastError();
    return LogOpening::kFailed;
  }
  log = fd;
  return LogOpening::kOpened;
}

std::error_code AppendToLog(FileHandle log, std::string_view bytes) {
  const off_t before = ::lseek(log, 0, SEEK_END);
  if (before < 0) return LastError();
  const std::error_code error = WriteAll(log, bytes.data(), bytes.size(), WriteAt::kEnd);
  if (error) {
    // A full disk takes part of a line: the log keeps only whole lines.
    while (::ftruncate(log, before) != 0 && errno == EINTR) {
    }
  }
  return error;
}

std::error_code CloseLog(FileHandle log) {
  // A close can be the first to report a failed write (on a network file system).
  if (::close(log) != 0 && errno != EINTR) return LastError();
  return {};
}

}  // namespace check::os
