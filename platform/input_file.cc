// Input files and their buffered readers: each byte is read from the OS once, into a buffer that
// is checked while the read has left it in the processor's cache, or, from the disk, read
// ahead by a thread of its own.
#include "platform/input_file.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/output.h"
#include "platform/text/language.h"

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

class InputErrors final : public std::error_category {
 public:
  const char* name() const noexcept override { return "input"; }
  std::string message(int code) const override {
    switch (static_cast<InputError>(code)) {
      case InputError::kShortened:
        return TrLog("файл стал короче");
    }
    return TrLog("ошибка чтения");
  }
};

}  // namespace

const std::error_category& InputCategory() {
  static const InputErrors category;
  return category;
}

std::error_code make_error_code(InputError error) {
  return {static_cast<int>(error), InputCategory()};
}

void InputFile::NoteShortEnd(std::int64_t position) const {
  std::int64_t noted = short_end_.load(std::memory_order_relaxed);
  while ((noted < 0 || position < noted) &&
         !short_end_.compare_exchange_weak(noted, position, std::memory_order_relaxed)) {
  }
}

// Reads a file front to back in a thread of its own, into a few buffers ahead of the reader
// that takes them. With one thread reading in file order, a hard disk sees one sequential
// stream; meanwhile the check runs on another processor, as a plain read would not let it.
class ReadAhead {
 public:
  // The stretch's bytes lie at buffer.get() + kHeadroom: in front of them there is room for
  // the bytes of the stretch before that a window still needs.
  static constexpr std::size_t kHeadroom = BufferedReader::kMaxWant;
  static constexpr int kBuffers = 4;
  struct Stretch {
    std::unique_ptr<std::uint8_t[]> buffer;  // null once every stretch was taken
    std::size_t length = 0;                  // short only at the end of the file or of what is read
    std::error_code error;                   // the read failed after `length` bytes
    bool shortened = false;                  // the file ended after `length` bytes, too soon
  };

  // Reads `input` from `start` up to `stop` in stretches of `size` bytes. Throws
  // std::system_error when no thread can be started.
  ReadAhead(const InputFile& input, std::int64_t start, std::int64_t stop, std::size_t size)
      : disk_(input.disk()),
        file_(input.handle()),
        file_size_(input.size()),
        stop_(stop),
        size_(size) {
    free_.reserve(kBuffers);
    ready_.reserve(kBuffers);
    for (int i = 0; i < kBuffers; ++i) free_.push_back(AcquireBuffer(kHeadroom + size_));
    thread_ = std::thread(&ReadAhead::Run, this, start);
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Stops the thread once the read in progress is done.
  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    for (Stretch& stretch : ready_) free_.push_back(std::move(stretch.buffer));
    for (auto& buffer : free_) {
      if (buffer) ReleaseBuffer(kHeadroom + size_, std::move(buffer));
    }
  }

  // The next stretch in file order, waiting for it; its buffer comes back with Recycle.
  Stretch Next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    if (failure_) std::rethrow_exception(failure_);
    if (ready_.empty()) return {};
    Stretch stretch = std::move(ready_.front());
    ready_.erase(ready_.begin());
    return stretch;
  }

  void Recycle(std::unique_ptr<std::uint8_t[]> buffer) {
    if (!buffer) return;
    {
      std::lock_guard lock(mutex_);
      free_.push_back(std::move(buffer));  // within the capacity reserved: no allocation
    }
    changed_.notify_all();
  }

 private:
  void Run(std::int64_t position) {
    try {
      for (bool more = true; more;) {
        Stretch stretch;
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
          if (stopping_) break;
          stretch.buffer = std::move(free_.back());
          free_.pop_back();
        }
        const auto want = static_cast<std::size_t>(
            std::clamp<std::int64_t>(stop_ - position, 0, static_cast<std::int64_t>(size_)));
        while (stretch.length < want) {
          const std::int64_t at = position + static_cast<std::int64_t>(stretch.length);
          const std::int64_t n =
              disk_.ReadAt(file_, at, stretch.buffer.get() + kHeadroom + stretch.length,
                           want - stretch.length, stretch.error);
          if (n <= 0) {
            stretch.shortened = n == 0 && at < file_size_;
            break;
          }
          stretch.length += static_cast<std::size_t>(n);
        }
        more = stretch.length == size_;
        position += static_cast<std::int64_t>(stretch.length);
        {
          std::lock_guard lock(mutex_);
          ready_.push_back(std::move(stretch));  // within the capacity reserved
        }
        changed_.notify_all();
      }
    } catch (...) {
      // Not expected of a lock; passed on to the reader rather than ending the program.
      failure_ = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }

  Disk& disk_;
  const os::FileHandle file_;
  const std::int64_t file_size_;  // when opened
  const std::int64_t stop_;
  const std::size_t size_;

  std::mutex mutex_;
  std::condition_variable changed_;  // a stretch read or taken, a buffer free, or stopping
  std::vector<std::unique_ptr<std::uint8_t[]>> free_;
  std::vector<Stretch> ready_;
  bool stopping_ = false;
  bool finished_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::error_code& os_error,
                                           Disk& disk) {
  os::FileHandle file{};
  std::int64_t size = 0;
  if (!disk.OpenForReading(path, file, size, os_error)) return nullptr;
  return Own(file, size, disk);
}

std::unique_ptr<InputFile> InputFile::OpenInFolder(os::FileHandle folder, const std::string& name,
                                                   const std::string& path, FileKind& kind,
                                                   std::error_code& os_error, Disk& disk) {
  os::FileHandle file{};
  std::int64_t size = 0;
  kind = FileKind::kRegularFile;
  if (!disk.OpenInFolder(folder, name, path, file, size, kind, os_error)) return nullptr;
  return Own(file, size, disk);
}

std::unique_ptr<InputFile> InputFile::Own(os::FileHandle file, std::int64_t size, Disk& disk) {
  try {
    return std::unique_ptr<InputFile>(new InputFile(file, size, disk));
  } catch (...) {
    os::Close(file);
    throw;
  }
}

InputFile::~InputFile() { os::Close(file_); }

std::int64_t InputFile::ReadWhole(std::int64_t position, void* buffer, std::size_t length,
                                  std::error_code& error) const {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const std::int64_t n = disk_.ReadAt(file_, position + static_cast<std::int64_t>(done),
                                        bytes + done, length - done, error);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

BufferedReader::BufferedReader(const InputFile& file, std::int64_t start, std::size_t capacity,
                               std::int64_t stop, bool read_ahead)
    : input_(file),
      file_(file.handle()),
      disk_(file.disk()),
      capacity_(std::max(capacity, kMaxWant)),
      stop_(stop),
      region_start_(start),
      region_end_(start) {
  if (read_ahead) {
    try {
      ahead_ = std::make_unique<ReadAhead>(input_, start, stop_, capacity_);
      return;
    } catch (const std::system_error&) {
      // No thread to spare: this reader reads itself.
    }
  }
  buffer_ = AcquireBuffer(capacity_);
}

BufferedReader::~BufferedReader() {
  if (ahead_) {
    ahead_->Recycle(std::move(buffer_));
  } else {
    ReleaseBuffer(capacity_, std::move(buffer_));
  }
}

std::span<const std::uint8_t> BufferedReader::BytesAt(std::int64_t position, std::size_t want) {
  if (position + static_cast<std::int64_t>(want) > region_end_ && !at_end_) {
    if (ahead_) {
      TakeReadAhead(position);
    } else {
      Refill(position);
    }
  }
  if (position >= region_end_) {
    // Bytes the file had when opened and has no more: not the file's end, but a file that got
    // shorter while it was read.
    if (shortened_ && position < input_.size()) {
      throw std::system_error(make_error_code(InputError::kShortened));
    }
    return {};
  }
  return {region_data_ + (position - region_start_),
          static_cast<std::size_t>(region_end_ - position)};
}

void BufferedReader::Refill(std::int64_t position) {
  // Keep the bytes from `position` on at the buffer's start, so that a window stays
  // contiguous, and fill the rest of the buffer behind them.
  std::size_t kept = 0;
  if (position < region_end_) {
    kept = static_cast<std::size_t>(region_end_ - position);
    std::memmove(buffer_.get(), region_data_ + (position - region_start_), kept);
    region_start_ = position;
  } else {
    region_start_ = region_end_;
  }
  region_data_ = buffer_.get();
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
      if (n == 0 && at < input_.size()) NoteShortened(at);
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

void BufferedReader::TakeReadAhead(std::int64_t position) {
  ReadAhead::Stretch next = ahead_->Next();
  if (!next.buffer) {
    at_end_ = true;
    return;
  }
  // The bytes from `position` on go in front of the next stretch, so that a window stays
  // contiguous: fewer than a window's, as a window reaching past the region's end asked.
  const std::size_t kept =
      position < region_end_ ? static_cast<std::size_t>(region_end_ - position) : 0;
  std::uint8_t* const data = next.buffer.get() + ReadAhead::kHeadroom - kept;
  if (kept > 0) std::memcpy(data, region_data_ + (position - region_start_), kept);
  region_start_ = kept > 0 ? position : region_end_;
  region_end_ = region_start_ + static_cast<std::int64_t>(kept + next.length);
  region_data_ = data;
  ahead_->Recycle(std::move(buffer_));
  buffer_ = std::move(next.buffer);
  at_end_ = next.length < capacity_;
  if (next.shortened) NoteShortened(region_end_);
  if (next.error) {
    region_end_ = region_start_;  // what the failed read brought is not offered
    throw std::system_error(next.error);
  }
}

void BufferedReader::NoteShortened(std::int64_t end) {
  shortened_ = true;
  input_.NoteShortEnd(end);
}

}  // namespace check
