// The merge's files: the captures opened and read (a frame whole, or told as cut short), each
// capture's SHA-256 by a thread of its own, and the outputs, written aside and named at the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "merge/merge_run.h"
#include "platform/input_file.h"
#include "platform/output/export_file.h"

namespace merge {

// A capture of the merge: the path it was named by, and the file opened there.
struct Capture {
  std::string path;
  std::unique_ptr<check::InputFile> file;
};

// A capture that ends before a frame the first pass found in it: it got shorter since it was
// opened (another program cut or rewrote it). Told with by how much, where the path still opens.
[[noreturn]] void ThrowShortened(const Capture& capture, std::int64_t frame_start);

// Reads the frame of `size` bytes at `start` whole.
void ReadFrame(const Capture& capture, std::int64_t start, std::uint8_t* frame, std::size_t size);

// Each capture of `options`, opened; throws MergeError naming the first that does not open.
std::vector<Capture> OpenCaptures(const MergeOptions& options, check::Disk& disk);

// The same file given twice, by whatever name or link, would count its frames twice: throws
// MergeError.
void CheckDistinct(const std::vector<Capture>& captures);

// What the captures are, by the identities of the files opened.
std::vector<check::InputIdentity> IdentitiesOf(const std::vector<Capture>& captures);

// The SHA-256 of a whole capture, by a thread of its own that reads the file front to back
// while pass 1 scans it: it follows the scan through the page cache, the disk reading each byte
// once, and the hash (a core's 2 GB/s) costs no wall time. Started with the capture's scan, so
// that the two read the same stretch, or at once for a capture in the page cache (whose hash
// would end after the merge otherwise); it may go on through the next capture's scan and pass 2.
class CaptureHasher {
 public:
  explicit CaptureHasher(const Capture& capture);
  CaptureHasher(const CaptureHasher&) = delete;
  CaptureHasher& operator=(const CaptureHasher&) = delete;
  ~CaptureHasher();

  // The digest of the file up to its size when opened; throws MergeError when it could not be
  // read whole.
  std::string Digest();

 private:
  void HashAll();

  const Capture& capture_;
  std::atomic<bool> stop_{false};
  std::error_code error_;
  std::int64_t shortened_ = -1;  // where the file ended before its size when opened
  std::string digest_;
  std::thread thread_;  // last: it starts once the rest is set
};

using Hashers = std::vector<std::unique_ptr<CaptureHasher>>;  // per capture

// The hashers of the captures whose start is in the page cache, started at once; null for
// the others, whose hashers start with their scans.
Hashers HashCachedCaptures(const std::vector<Capture>& captures);

// An output file of the merge, its failures told as the merge's; `what` names it in messages.
class MergeOutput {
 public:
  // Creates the file aside; throws MergeError for one that cannot be made or may not be.
  MergeOutput(const std::string& path, std::string_view what, check::Disk& disk,
              check::ExportRules rules);

  const std::string& path() const { return file_->path(); }

  void Write(const std::uint8_t* data, std::size_t size) {
    try {
      file_->Write({reinterpret_cast<const char*>(data), size});
    } catch (const check::ExportWriteError& error) {
      Fail(error);
    }
  }

  // Appends the `length` bytes of `capture` from `position` on, copied from file to file inside
  // the OS where it can. Returns the count copied, fewer only where the capture ends first;
  // throws MergeError for a fault of either file.
  std::int64_t Copy(const Capture& capture, std::int64_t position, std::size_t length);

  // The writeback to the disk of what is written is started by a thread of its own from now on,
  // so that the writer of the output only copies.
  void StartWritebackByThread() { file_->StartWritebackByThread(); }

  // Puts the finished file under its name, once its data are on the disk.
  void Commit() {
    try {
      file_->Commit();
    } catch (const check::ExportWriteError& error) {
      Fail(error);
    }
  }

 private:
  [[noreturn]] void Fail(const check::ExportWriteError& error);

  std::string what_;
  std::unique_ptr<check::ExportFile> file_;
};

}  // namespace merge
