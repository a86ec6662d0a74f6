// A small file read and replaced whole, as the settings file is, on POSIX systems: only a
// regular file is read or written, and a FIFO is never waited on; a save goes through a
// temporary file renamed over the old one, keeps its mode, and follows a symbolic link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/os/error.h"
#include "platform/os/file.h"
#include "platform/os/output.h"
#include "platform/os/whole_file.h"

namespace check::os {
namespace {

// The error for something at the path that is not a regular file.
int NotRegularError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

// Opens `path` only when it is a regular file; returns -1 with errno set otherwise. The open
// does not wait for a FIFO's other end, and the kind asked of the file opened is what counts,
// since the name may change meanwhile. What is plainly no regular file is not opened at all:
// opening some devices acts on them (a tape rewinds).
int OpenRegular(const std::string& path, int flags) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = NotRegularError(st.st_mode);
    return -1;
  }
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = NotRegularError(st.st_mode);
  }
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

// Writes all of `text` to `fd`; errno is set on failure.
bool WriteText(int fd, std::string_view text) {
  const std::error_code error = WriteAll(fd, text.data(), text.size());
  if (error) errno = error.value();
  return !error;
}

// Replaces the file at `target` by one holding `text`: a temporary file beside it is written
// and synced, then renamed over it. Returns 0 or the OS error.
int ReplaceByRename(const std::string& target, std::string_view text,
                    const std::optional<mode_t>& mode) {
  static std::atomic<unsigned> serial{0};
  const std::string temp =
      target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
  OwnedFile fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) return errno;
  int error = 0;
  if ((mode && ::fchmod(fd.get(), *mode) != 0) || !WriteText(fd.get(), text)) error = errno;
  if (error == 0) error = FlushToDisk(fd.get()).value();
  const int closed = fd.Close().value();
  if (error == 0) error = closed;
  if (error == 0) error = Rename(temp, target, /*replace=*/true).value();
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

// For a folder we may not create files in while the file itself is writable: the text is
// complete before the old one is overwritten, which is the best that can be done there.
int ReplaceInPlace(const std::string& target, std::string_view text) {
  OwnedFile fd(OpenRegular(target, O_WRONLY));
  if (!fd.valid()) return errno;
  int error = 0;
  if (!WriteText(fd.get(), text) || ::ftruncate(fd.get(), static_cast<off_t>(text.size())) != 0) {
    error = errno;
  }
  const int closed = fd.Close().value();
  return error != 0 ? error : closed;
}

// The file a save must replace: the target of a symbolic link rather than the link itself.
std::string ResolvedTarget(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

}  // namespace

std::optional<std::string> ReadWhole(const std::string& path, std::size_t max_size,
                                     std::error_code& os_error) {
  os_error.clear();
  OwnedFile fd(OpenRegular(path, O_RDONLY));
  if (!fd.valid()) {
    if (errno != ENOENT) os_error = LastError();
    return std::nullopt;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      os_error = LastError();
      return std::nullopt;
    }
    if (n == 0) return text;
    if (text.size() + static_cast<std::size_t>(n) > max_size) {
      os_error = {EFBIG, std::generic_category()};
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::error_code ReplaceWhole(const std::string& path, std::string_view text, bool existed) {
  const std::string target = ResolvedTarget(path);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // A rename would replace a FIFO or a device, and one a link leads to may be the system's
  // own (/dev/null).
  if (exists && !S_ISREG(st.st_mode)) return {NotRegularError(st.st_mode), std::generic_category()};
  std::optional<mode_t> mode;
  if (existed) {
    // A rename would replace a file its owner made read-only; refuse as a write to it would.
    if (::access(target.c_str(), W_OK) != 0) return LastError();
    if (exists) mode = st.st_mode & 07777;
  }
  int error = ReplaceByRename(target, text, mode);
  if (error != 0 && existed && (error == EACCES || error == EPERM)) {
    error = ReplaceInPlace(target, text);
  }
  return {error, std::generic_category()};
}

}  // namespace check::os
