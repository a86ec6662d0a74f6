// Disks that fail where a real one cannot be made to: the OS's disk, except that no file can be
// flushed to it, that reads of one file fail from a byte onwards, or that one file ends early.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/disk.h"

namespace testing_dv {

// A disk failing under the write.
class UnflushableDisk : public check::Disk {
 public:
  std::error_code FlushToDisk(check::os::FileHandle) override {
    return std::make_error_code(std::errc::io_error);
  }
};

// The OS's disk, which knows the file at `path` once it is opened, for every thread that reads
// it.
class OneFileDisk : public check::Disk {
 public:
  explicit OneFileDisk(std::string path) : path_(std::move(path)) {}

  bool OpenForReading(const std::string& path, check::os::FileHandle& file, std::int64_t& size,
                      std::error_code& error) override {
    const bool opened = Disk::OpenForReading(path, file, size, error);
    if (opened && path == path_) file_ = file;
    return opened;
  }

 protected:
  bool IsTheFile(check::os::FileHandle file) const { return file == file_; }

 private:
  const std::string path_;
  std::atomic<check::os::FileHandle> file_{};
};

// Reads and copies of the file at `path` fail with EIO from byte `fail_from` onwards, for every
// thread that reads it, while `failing` holds; a test clears it to let a first pass through.
class FailingDisk : public OneFileDisk {
 public:
  FailingDisk(std::string path, std::int64_t fail_from)
      : OneFileDisk(std::move(path)), fail_from_(fail_from) {}

  std::int64_t ReadAt(check::os::FileHandle file, std::int64_t position, void* buffer,
                      std::size_t length, std::error_code& error) override {
    if (Fails(file, position, length)) {
      error = std::make_error_code(std::errc::io_error);
      return -1;
    }
    return Disk::ReadAt(file, position, buffer, length, error);
  }

  std::int64_t CopyRange(check::os::FileHandle from, std::int64_t position,
                         check::os::FileHandle to, std::size_t length,
                         std::error_code& error) override {
    if (Fails(from, position, length)) {
      error = std::make_error_code(std::errc::io_error);
      return -1;
    }
    return Disk::CopyRange(from, position, to, length, error);
  }

  std::atomic<bool> failing{true};

 private:
  bool Fails(check::os::FileHandle file, std::int64_t position, std::size_t length) const {
    return failing && IsTheFile(file) && position + static_cast<std::int64_t>(length) > fail_from_;
  }

  const std::int64_t fail_from_;
};

// The file at `path` ends at byte `end` for every read once it is open, whatever its size when
// opened: a file another program cut short after the check opened it.
class ShorteningDisk : public OneFileDisk {
 public:
  ShorteningDisk(std::string path, std::int64_t end) : OneFileDisk(std::move(path)), end_(end) {}

  std::int64_t ReadAt(check::os::FileHandle file, std::int64_t position, void* buffer,
                      std::size_t length, std::error_code& error) override {
    if (IsTheFile(file)) {
      if (position >= end_) return 0;
      length = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(length), end_ - position));
    }
    return Disk::ReadAt(file, position, buffer, length, error);
  }

 private:
  const std::int64_t end_;
};

}  // namespace testing_dv
