// Input file reading: each byte is read from the OS once, by a reader thread a few chunks
// ahead, and offered to as many windows as need it.
#include "check/input_file.h"

#include <cstring>
#include <system_error>

namespace check {
namespace {

// Large reads for the OS, small enough that a chunk just read is still in the cache when it
// is checked; three of them keep the reader one chunk ahead of the run.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;
constexpr int kChunks = 3;

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::error_code& os_error) {
  os::FileHandle file{};
  std::int64_t size = 0;
  if (!os::OpenForReading(path, file, size, os_error)) return nullptr;
  return std::unique_ptr<InputFile>(new InputFile(file, size));
}

InputFile::InputFile(os::FileHandle file, std::int64_t size) : file_(file), size_(size) {
  for (int i = 0; i < kChunks; ++i) {
    chunks_.push_back(std::make_unique<Chunk>());
    chunks_.back()->memory.resize(kMaxWant + kChunkSize);
    free_.push_back(chunks_.back().get());
  }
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
  reader_.join();
  os::Close(file_);
}

void InputFile::ReadAhead() {
  std::int64_t position = 0;
  for (bool last = false; !last;) {
    Chunk* chunk;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
      if (stopping_) return;
      chunk = free_.front();
      free_.pop_front();
    }
    chunk->file_position = position;
    chunk->length = 0;
    chunk->error.clear();
    std::uint8_t* const own = chunk->memory.data() + kMaxWant;
    while (chunk->length < kChunkSize) {
      const std::int64_t n =
          os::ReadSome(file_, own + chunk->length, kChunkSize - chunk->length, chunk->error);
      if (n <= 0) {
        last = true;
        break;
      }
      chunk->length += static_cast<std::size_t>(n);
    }
    position += static_cast<std::int64_t>(chunk->length);
    chunk->last = last;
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
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !filled_.empty(); });
      next = filled_.front();
      filled_.pop_front();
    }
    // Carry the bytes from `position` on to just before the next chunk's own bytes, so that
    // a window is contiguous across the chunks' boundary.
    const std::size_t carried =
        position < region_end_ ? static_cast<std::size_t>(region_end_ - position) : 0;
    std::uint8_t* const own = next->memory.data() + kMaxWant;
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
