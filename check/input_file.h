// Reading an input file once, front to back, and offering the check run its windows: the
// bytes from a read position onwards, as far as they were actually read. A reader thread
// fills a few fixed-size chunks ahead of the run, so reading and checking overlap; memory
// stays flat whatever the file's size.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "check/os_file.h"

namespace check {

class InputFile {
 public:
  // Opens a regular file for reading only. Returns null with `os_error` set when it cannot be
  // opened or is no regular file (never blocks on a FIFO).
  static std::unique_ptr<InputFile> Open(const std::string& path, std::error_code& os_error);

  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();  // stops the reader and closes the file, on every path out of a check

  std::int64_t size() const { return size_; }

  // The bytes from file position `position` on: at least `want` of them (want <= kMaxWant)
  // unless the file ends first, and none that were not read from the file. Positions never go
  // backwards, and a position is at most `want` past the one before; bytes before it are
  // dropped. The span stays valid until the next call. Throws std::system_error when a read
  // fails.
  std::span<const std::uint8_t> BytesAt(std::int64_t position, std::size_t want);

  static constexpr std::size_t kMaxWant = 288000;

 private:
  struct Chunk {
    // Room for carried bytes, then the chunk's own; left uninitialised, since only what a read
    // brought in is ever looked at. Kept for the next file when this one is done.
    std::unique_ptr<std::uint8_t[]> memory;
    std::int64_t file_position = 0;  // of the chunk's first own byte
    std::size_t length = 0;          // own bytes read
    std::error_code error;           // of a failed read; the chunk is then the last
    bool last = false;
  };

  InputFile(os::FileHandle file, std::int64_t size);
  void ReadAhead();  // the reader thread
  // Reads the next chunk of the file into `chunk`; true when it is the last.
  bool Fill(Chunk& chunk);

  const os::FileHandle file_;
  const std::int64_t size_;
  const std::size_t chunk_size_;  // own bytes a chunk holds: smaller for a small file

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk*> free_;    // for the reader to fill
  std::deque<Chunk*> filled_;  // for the run, in file order
  bool stopping_ = false;
  std::int64_t read_position_ = 0;  // of the next byte to read, for whoever reads
  std::vector<std::unique_ptr<Chunk>> chunks_;

  // The run's side: the chunk being checked and the file range its memory holds.
  Chunk* current_ = nullptr;
  const std::uint8_t* region_ = nullptr;  // file byte region_start_ lies here
  std::int64_t region_start_ = 0;
  std::int64_t region_end_ = 0;
  bool at_end_ = false;

  std::thread reader_;
};

}  // namespace check
