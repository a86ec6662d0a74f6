// Disks that fail where a real one cannot be made to: the OS's disk, except that no file can be
// flushed to it, or that reads of one file fail from a byte onwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>

#include "check/disk.h"

namespace testing_dv {

// A disk failing under the write.
class UnflushableDisk : public check::Disk {
 public:
  std::error_code FlushToDisk(check::os::FileHandle) override {
    return std::make_error_code(std::errc::io_error);
  }
};

// Reads and copies of the file at `path` fail with EIO from byte `fail_from` onwards, for every
// thread that reads it, while `failing` holds; a test clears it to let a first pass through.
class FailingDisk : public check::Disk {
 public:
  FailingDisk(std::string path, std::int64_t fail_from)
      : path_(std::move(path)), fail_from_(fail_from) {}

  bool OpenForReading(const std::string& path, check::os::FileHandle& file, std::int64_t& size,
                      std::error_code& error) override {
    const bool opened = Disk::OpenForReading(path, file, size, error);
    if (opened && path == path_) failing_file_ = file;
    return opened;
  }

  std::int64_t ReadAt(check::os::FileHandle file, std::int64_t position, void* buffer,
                      std::size_t length, std::error_code& error) override {
    if (failing && file == failing_file_ &&
        position + static_cast<std::int64_t>(length) > fail_from_) {
      error = std::make_error_code(std::errc::io_error);
      return -1;
    }
    return Disk::ReadAt(file, position, buffer, length, error);
  }

  std::int64_t CopyRange(check::os::FileHandle from, std::int64_t position,
                         check::os::FileHandle to, std::size_t length,
                         std::error_code& error) override {
    if (failing && from == failing_file_ &&
        position + static_cast<std::int64_t>(length) > fail_from_) {
      error = std::make_error_code(std::errc::io_error);
      return -1;
    }
    return Disk::CopyRange(from, position, to, length, error);
  }

  std::atomic<bool> failing{true};

 private:
  const std::string path_;
  const std::int64_t fail_from_;
  std::atomic<check::os::FileHandle> failing_file_{};
};

}  // namespace testing_dv
