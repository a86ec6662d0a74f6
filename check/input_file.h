// Reading an input file once, front to back, into one fixed-size buffer that offers the check
// run its windows: the bytes from a read position onwards, as far as they were actually read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace check {

class InputFile {
 public:
  // Opens a regular file for reading only. Returns nullopt with `os_error` set when it cannot
  // be opened or is no regular file (never blocks on a FIFO).
  static std::optional<InputFile> Open(const std::string& path, int& os_error);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  std::int64_t size() const { return size_; }

  // The bytes from file position `position` on, at least `want` of them unless the file ends
  // first. Positions must not go backwards from one call to the next. Bytes before `position`
  // may be dropped. Throws std::system_error on a read error.
  std::span<const std::uint8_t> BytesAt(std::int64_t position, std::size_t want);

 private:
  InputFile(int fd, std::int64_t size);

  int fd_;
  std::int64_t size_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t buffer_start_ = 0;  // file position of buffer_[0]
  std::size_t buffered_ = 0;       // bytes of buffer_ that hold file data
  bool at_end_ = false;
};

}  // namespace check
