// The start of an output file's writeback to the disk by a thread of its own: the writer hands
// on the stretches it wrote and goes on writing while the OS lays out their requests to the disk
// (on Linux a tenth of a merge's wall time when the writer does it itself).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/os/file.h"

namespace check {

class WritebackThread {
 public:
  // Throws std::system_error when no thread can be started.
  explicit WritebackThread(os::FileHandle file);
  WritebackThread(const WritebackThread&) = delete;
  WritebackThread& operator=(const WritebackThread&) = delete;
  // Waits for the stretches handed on: the file may be closed once it returns.
  ~WritebackThread();

  // The bytes [offset, offset + length) are to go to the disk; never waits for them to go.
  void Start(std::int64_t offset, std::int64_t length);

 private:
  void Run();

  const os::FileHandle file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // The stretch not yet handed to the OS (from_ == to_: none): the stretches come one after
  // another, so that those handed on while the thread is busy join into one.
  std::int64_t from_ = 0;
  std::int64_t to_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is set
};

}  // namespace check
