// Input file reading: each byte is read from the OS once and offered to as many windows as
// need it.
#include "check/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace check {
namespace {

// Large enough that moving the unread tail to the front is rare next to the reads, small
// enough to stay in the cache and keep memory flat whatever the file's size.
constexpr std::size_t kBufferSize = std::size_t{2} << 20;

}  // namespace

std::optional<InputFile> InputFile::Open(const std::string& path, int& os_error) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    os_error = errno;
    return std::nullopt;
  }
  struct stat st {};
  const bool is_stat = ::fstat(fd, &st) == 0;
  if (!is_stat || !S_ISREG(st.st_mode)) {
    os_error = is_stat ? EINVAL : errno;
    ::close(fd);
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return InputFile(fd, st.st_size);
}

InputFile::InputFile(int fd, std::int64_t size) : fd_(fd), size_(size), buffer_(kBufferSize) {}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(other.fd_),
      size_(other.size_),
      buffer_(std::move(other.buffer_)),
      buffer_start_(other.buffer_start_),
      buffered_(other.buffered_),
      at_end_(other.at_end_) {
  other.fd_ = -1;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::span<const std::uint8_t> InputFile::BytesAt(std::int64_t position, std::size_t want) {
  const std::int64_t buffer_end = buffer_start_ + static_cast<std::int64_t>(buffered_);
  if (position >= buffer_end && at_end_) return {};
  if (position + static_cast<std::int64_t>(want) > buffer_end && !at_end_) {
    // Keep the bytes from `position` on, drop those before it, and fill the rest.
    std::size_t kept = 0;
    if (position < buffer_end) {
      const auto from = static_cast<std::size_t>(position - buffer_start_);
      kept = buffered_ - from;
      std::memmove(buffer_.data(), buffer_.data() + from, kept);
    } else if (position > buffer_end &&
               ::lseek(fd_, position, SEEK_SET) < 0) {  // only if a window ever skips ahead
      throw std::system_error(errno, std::generic_category());
    }
    buffer_start_ = position;
    buffered_ = kept;
    while (buffered_ < buffer_.size()) {
      const ssize_t n = ::read(fd_, buffer_.data() + buffered_, buffer_.size() - buffered_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::system_error(errno, std::generic_category());
      if (n == 0) {
        at_end_ = true;
        break;
      }
      buffered_ += static_cast<std::size_t>(n);
    }
  }
  const std::int64_t offset = position - buffer_start_;
  if (offset >= static_cast<std::int64_t>(buffered_)) return {};
  const auto from = static_cast<std::size_t>(offset);
  return {buffer_.data() + from, buffered_ - from};
}

}  // namespace check
