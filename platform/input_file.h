// An input file open for reading, and BufferedReader: the bytes of a file from a read position
// onwards, as far as they were actually read, each byte read from the OS once. A reader's
// buffer is small enough to stay in the processor's cache and is refilled by large reads, so
// memory stays flat whatever the file's size; several readers may read one file at once. A
// reader of a file on the disk can read ahead in a thread of its own, so that the disk reads
// the next stretches while the check works on this one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "platform/disk.h"
#include "platform/os/file.h"

namespace check {

// Why reading an input ended early, beside the OS's reasons: codes of InputCategory(), so that
// every reader's caller (the check, the merge, the split) tells them from a file that ended
// where it should.
enum class InputError {
  kShortened = 1,  // the file ends before the size it had when opened: it got shorter
};
const std::error_category& InputCategory();
std::error_code make_error_code(InputError error);

class InputFile {
 public:
  // Opens a regular file for reading only. Returns null with `os_error` set when it cannot be
  // opened or is no regular file (never blocks on a FIFO).
  static std::unique_ptr<InputFile> Open(const std::string& path, std::error_code& os_error,
                                         Disk& disk = OsDisk());
  // Opens entry `name` of a walked folder open as `folder`, named `path` (Disk::OpenInFolder):
  // the file read is the one the walk found, never one a link leads to. Returns null with
  // `kind` set to what is there when it is no regular file, and `os_error` the OS's reason
  // where it gave one.
  static std::unique_ptr<InputFile> OpenInFolder(os::FileHandle folder, const std::string& name,
                                                 const std::string& path, FileKind& kind,
                                                 std::error_code& os_error, Disk& disk = OsDisk());

  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();  // closes the file, on every path out of a check

  // The size when opened; the file may grow or shrink while it is read.
  std::int64_t size() const { return size_; }
  os::FileHandle handle() const { return file_; }
  Disk& disk() const { return disk_; }

  // Reads `length` bytes at `position` through the disk, as many reads as it takes. Returns
  // how many were read: fewer than `length` only where the file ends first (it got shorter
  // since it was opened); -1 with `error` set when a read fails.
  std::int64_t ReadWhole(std::int64_t position, void* buffer, std::size_t length,
                         std::error_code& error) const;

  // The least position at which a buffered reader found the file's end before size(): it got
  // shorter while it was read. -1 while none did.
  std::int64_t ShortEnd() const { return short_end_.load(std::memory_order_relaxed); }
  // Noted by the readers, from any thread.
  void NoteShortEnd(std::int64_t position) const;
  // InputError::kShortened once a reader found that end, else none: a scan whose steps ended at
  // size() without needing a byte past it (the last window cut short) was no whole read either.
  std::error_code ShortEndError() const {
    return ShortEnd() >= 0 ? make_error_code(InputError::kShortened) : std::error_code{};
  }

 private:
  InputFile(os::FileHandle file, std::int64_t size, Disk& disk)
      : file_(file), size_(size), disk_(disk) {}
  // Owns `file`, closing it when memory runs out.
  static std::unique_ptr<InputFile> Own(os::FileHandle file, std::int64_t size, Disk& disk);

  const os::FileHandle file_;
  const std::int64_t size_;
  Disk& disk_;
  mutable std::atomic<std::int64_t> short_end_{-1};
};

class ReadAhead;

class BufferedReader {
 public:
  // A window's search for a frame of any DV format at its first 144000 offsets: the largest
  // frame (576000 bytes) starting at the last of them.
  static constexpr std::size_t kMaxWant = 144000 + 576000;
  // Large reads for the OS, yet a buffer that fits the cache nearest the core: the copy from
  // the page cache then lands where the check reads it.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 20;

  // Reads `file` from byte `start` on, `capacity` bytes at most at a time (at least kMaxWant),
  // and nothing from byte `stop` on: windows that start before `stop - kMaxWant` need none.
  // With `read_ahead`, a thread reads the next few stretches of `capacity` bytes ahead of the
  // positions asked for, front to back; without a thread to spare, the reader reads itself.
  BufferedReader(const InputFile& file, std::int64_t start, std::size_t capacity = kDefaultCapacity,
                 std::int64_t stop = INT64_MAX, bool read_ahead = false);
  BufferedReader(const BufferedReader&) = delete;
  BufferedReader& operator=(const BufferedReader&) = delete;
  ~BufferedReader();

  // The bytes from file position `position` on: at least `want` of them (want <= kMaxWant)
  // unless the file ends first, and none that were not read from the file. Positions start at
  // `start`, never go backwards, and a position is at most `want` past the one before; bytes
  // before it are dropped. The span stays valid until the next call. Throws std::system_error
  // when a read fails, and with InputError::kShortened when `position` lies past the file's end
  // but inside the size it had when opened: each byte before that end is offered first.
  std::span<const std::uint8_t> BytesAt(std::int64_t position, std::size_t want);

 private:
  // Brings in the bytes after region_end_, keeping those from `position` on.
  void Refill(std::int64_t position);
  void TakeReadAhead(std::int64_t position);
  // The file ends at `end`, before its size when opened.
  void NoteShortened(std::int64_t end);

  const InputFile& input_;
  const os::FileHandle file_;
  Disk& disk_;
  const std::size_t capacity_;
  const std::int64_t stop_;
  // Left uninitialised: only what a read brought in is ever looked at. Kept for the next
  // reader when this one is done. While reading ahead, the read-ahead thread's stretch in use.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::unique_ptr<ReadAhead> ahead_;

  // The file range [region_start_, region_end_) lies at region_data_, inside buffer_.
  std::int64_t region_start_;
  std::int64_t region_end_;
  const std::uint8_t* region_data_ = nullptr;
  bool at_end_ = false;
  bool shortened_ = false;  // the end met lies before the size when opened
};

}  // namespace check

template <>
struct std::is_error_code_enum<check::InputError> : std::true_type {};
