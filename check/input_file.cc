// Input files and their window readers: each byte is read from the OS once, into a buffer that
// is checked while the read has left it in the processor's cache.
#include "check/input_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <system_error>

namespace check {
namespace {

// Buffer memory outlives the reader it served: a drop of a thousand small files would
// otherwise fault in fresh pages for every one of them. The places are fixed, so that giving
// a buffer back, from a reader's destructor, never allocates: out of memory there would end
// the program.
struct PooledBuffer {
  std::size_t capacity = 0;
  std::unique_ptr<std::uint8_t[]> buffer;  // null: the place is free
};
std::mutex pool_mutex;
std::array<PooledBuffer, 8> pool;

std::unique_ptr<std::uint8_t[]> AcquireBuffer(std::size_t capacity) {
  {
    std::lock_guard lock(pool_mutex);
    const auto it = std::find_if(pool.begin(), pool.end(), [capacity](const PooledBuffer& entry) {
      return entry.buffer && entry.capacity == capacity;
    });
    if (it != pool.end()) return std::move(it->buffer);
  }
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[capacity]);
}

void ReleaseBuffer(std::size_t capacity, std::unique_ptr<std::uint8_t[]> buffer) noexcept {
  std::lock_guard lock(pool_mutex);
  const auto it = std::find_if(pool.begin(), pool.end(),
                               [](const PooledBuffer& entry) { return !entry.buffer; });
  if (it != pool.end()) *it = {capacity, std::move(buffer)};
}

}  // namespace

bool Disk::OpenForReading(const std::string& path, os::FileHandle& file, std::int64_t& size,
                          std::error_code& error) {
  return os::OpenForReading(path, file, size, error);
}

std::int64_t Disk::ReadAt(os::FileHandle file, std::int64_t position, void* buffer,
                          std::size_t length, std::error_code& error) {
  return os::ReadAt(file, position, buffer, length, error);
}

Disk& OsDisk() {
  static struct : Disk {
  } disk;
  return disk;
}

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::error_code& os_error,
                                           Disk& disk) {
  os::FileHandle file{};
  std::int64_t size = 0;
  if (!disk.OpenForReading(path, file, size, os_error)) return nullptr;
  try {
    return std::unique_ptr<InputFile>(new InputFile(file, size, disk));
  } catch (...) {
    os::Close(file);
    throw;
  }
}

InputFile::~InputFile() { os::Close(file_); }

WindowReader::WindowReader(const InputFile& file, std::int64_t start, std::size_t capacity,
                           std::int64_t stop)
    : file_(file.handle()),
      disk_(file.disk()),
      capacity_(std::max(capacity, kMaxWant)),
      stop_(stop),
      buffer_(AcquireBuffer(capacity_)),
      region_start_(start),
      region_end_(start) {}

WindowReader::~WindowReader() { ReleaseBuffer(capacity_, std::move(buffer_)); }

std::span<const std::uint8_t> WindowReader::BytesAt(std::int64_t position, std::size_t want) {
  if (position + static_cast<std::int64_t>(want) > region_end_ && !at_end_) {
    // Keep the bytes from `position` on at the buffer's start, so that a window stays
    // contiguous, and fill the rest of the buffer behind them.
    std::size_t kept = 0;
    if (position < region_end_) {
      kept = static_cast<std::size_t>(region_end_ - position);
      std::memmove(buffer_.get(), buffer_.get() + (position - region_start_), kept);
      region_start_ = position;
    } else {
      region_start_ = region_end_;
    }
    std::size_t length = kept;
    std::error_code error;
    while (length < capacity_) {
      const std::int64_t at = region_start_ + static_cast<std::int64_t>(length);
      if (at >= stop_) break;
      const std::size_t room = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(capacity_ - length), stop_ - at));
      const std::int64_t n = disk_.ReadAt(file_, at, buffer_.get() + length, room, error);
      if (n <= 0) {
        at_end_ = true;
        break;
      }
      length += static_cast<std::size_t>(n);
    }
    region_end_ = region_start_ + static_cast<std::int64_t>(length);
    if (error) {
      region_end_ = region_start_;  // what the failed refill brought is not offered
      throw std::system_error(error);
    }
  }
  if (position >= region_end_) return {};
  return {buffer_.get() + (position - region_start_),
          static_cast<std::size_t>(region_end_ - position)};
}

}  // namespace check
