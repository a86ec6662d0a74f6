// Input file reading: each byte is read from the OS once, by a reader thread a few chunks
// ahead, and offered to as many windows as need it.
#include "check/input_file.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace check {
namespace {

// Large reads for the OS, small enough that a chunk just read is still in the cache when it
// is checked; three of them keep the reader one chunk ahead of the run.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;
constexpr std::size_t kChunks = 3;
// A file that grows while it is read still gets chunks of a sensible size.
constexpr std::int64_t kMinChunkSize = 64 << 10;

// Chunk memory outlives the file it served, like one window for the whole program: a drop of
// a thousand small files would otherwise fault in fresh pages for every one of them.
std::mutex pool_mutex;
std::vector<std::unique_ptr<std::uint8_t[]>> pool;

std::unique_ptr<std::uint8_t[]> AcquireMemory() {
  {
    std::lock_guard lock(pool_mutex);
    if (!pool.empty()) {
      std::unique_ptr<std::uint8_t[]> memory = std::move(pool.back());
      pool.pop_back();
      return memory;
    }
  }
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[InputFile::kMaxWant + kChunkSize]);
}

void ReleaseMemory(std::unique_ptr<std::uint8_t[]> memory) {
  std::lock_guard lock(pool_mutex);
  if (pool.size() < kChunks) pool.push_back(std::move(memory));
}

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::error_code& os_error) {
  os::FileHandle file{};
  std::int64_t size = 0;
  if (!os::OpenForReading(path, file, size, os_error)) return nullptr;
  return std::unique_ptr<InputFile>(new InputFile(file, size));
}

InputFile::InputFile(os::FileHandle file, std::int64_t size)
    : file_(file),
      size_(size),
      chunk_size_(static_cast<std::size_t>(
          std::clamp<std::int64_t>(size, kMinChunkSize, static_cast<std::int64_t>(kChunkSize)))) {
  for (std::size_t i = 0; i < kChunks; ++i) {
    chunks_.push_back(std::make_unique<Chunk>());
    chunks_.back()->memory = AcquireMemory();
    free_.push_back(chunks_.back().get());
  }
  // A file that fits in one chunk is read on the spot: a thread would cost it more than the
  // overlap gains, and a drop may hold a thousand small files.
  if (size_ <= static_cast<std::int64_t>(chunk_size_)) return;
  try {
    reader_ = std::thread(&InputFile::ReadAhead, this);
  } catch (...) {
    os::Close(file_);
    throw;
  }
}

InputFile::~InputFile() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (reader_.joinable()) reader_.join();
  os::Close(file_);
  for (const auto& chunk : chunks_) ReleaseMemory(std::move(chunk->memory));
}

bool InputFile::Fill(Chunk& chunk) {
  chunk.file_position = read_position_;
  chunk.length = 0;
  chunk.error.clear();
  std::uint8_t* const own = chunk.memory.get() + kMaxWant;
  bool last = false;
  while (chunk.length < chunk_size_) {
    const std::int64_t n =
        os::ReadSome(file_, own + chunk.length, chunk_size_ - chunk.length, chunk.error);
    if (n <= 0) {
      last = true;
      break;
    }
    chunk.length += static_cast<std::size_t>(n);
  }
  read_position_ += static_cast<std::int64_t>(chunk.length);
  chunk.last = last;
  return last;
}

void InputFile::ReadAhead() {
  for (bool last = false; !last;) {
    Chunk* chunk;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
      if (stopping_) return;
      chunk = free_.front();
      free_.pop_front();
    }
    last = Fill(*chunk);
    {
      std::lock_guard lock(mutex_);
      filled_.push_back(chunk);
    }
    changed_.notify_all();
  }
}

std::span<const std::uint8_t> InputFile::BytesAt(std::int64_t position, std::size_t want) {
  while (position + static_cast<std::int64_t>(want) > region_end_ && !at_end_) {
    Chunk* next;
    if (!reader_.joinable()) {  // read on the spot
      std::lock_guard lock(mutex_);
      next = free_.front();
      free_.pop_front();
      Fill(*next);
    } else {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !filled_.empty(); });
      next = filled_.front();
      filled_.pop_front();
    }
    // Carry the bytes from `position` on to just before the next chunk's own bytes, so that
    // a window is contiguous across the chunks' boundary.
    const std::size_t carried =
        position < region_end_ ? static_cast<std::size_t>(region_end_ - position) : 0;
    std::uint8_t* const own = next->memory.get() + kMaxWant;
    if (carried > 0) std::memmove(own - carried, region_ + (position - region_start_), carried);
    if (current_ != nullptr) {
      {
        std::lock_guard lock(mutex_);
        free_.push_back(current_);
      }
      changed_.notify_all();
    }
    current_ = next;
    region_start_ = next->file_position - static_cast<std::int64_t>(carried);
    region_ = own - carried;
    region_end_ = next->file_position + static_cast<std::int64_t>(next->length);
    at_end_ = next->last;
    if (next->error) throw std::system_error(next->error);
  }
  if (position >= region_end_) return {};
  return {region_ + (position - region_start_), static_cast<std::size_t>(region_end_ - position)};
}

}  // namespace check
