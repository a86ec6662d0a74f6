// The OS's own disk: each call goes straight to the OS layer.
#include "platform/disk.h"

#include "platform/os/folder.h"
#include "platform/os/output.h"

namespace check {

// Forwards opens, reads, copies and flushes to the OS layer and keeps no state between calls.
// CommitAside alone combines steps, and it flushes through the virtual FlushToDisk, so a derived
// disk's failing flush stops the commit before the rename.
bool Disk::OpenForReading(const std::string& path, os::FileHandle& file, std::int64_t& size,
                          std::error_code& error) {
  return os::OpenForReading(path, file, size, error);
}

bool Disk::OpenInFolder(os::FileHandle folder, const std::string& name, const std::string& /*path*/,
                        os::FileHandle& file, std::int64_t& size, FileKind& kind,
                        std::error_code& error) {
  return os::OpenFileIn(folder, name, file, size, kind, error);
}

std::int64_t Disk::ReadAt(os::FileHandle file, std::int64_t position, void* buffer,
                          std::size_t length, std::error_code& error) {
  return os::ReadAt(file, position, buffer, length, error);
}

std::int64_t Disk::CopyRange(os::FileHandle from, std::int64_t position, os::FileHandle to,
                             std::size_t length, std::error_code& error) {
  return os::CopyRange(from, position, to, length, error);
}

std::error_code Disk::FlushToDisk(os::FileHandle file) { return os::FlushToDisk(file); }

std::error_code Disk::CommitAside(os::FileHandle file, const std::string& temporary,
                                  const std::string& target, bool replace) {
  std::error_code error = FlushToDisk(file);
  // Closed even when the flush failed, or the handle would leak. The first error wins: if both
  // fail, the flush's is returned and the rename is skipped.
  const std::error_code closed = os::CloseWritten(file);
  if (!error) error = closed;
  if (!error) error = os::Rename(temporary, target, replace);
  return error;
}

Disk& OsDisk() {
  // Disk's protected destructor forbids a static object of Disk itself, hence the unnamed derived
  // struct, made once on the first call.
  static struct : Disk {
  } disk;
  return disk;
}

}  // namespace check
