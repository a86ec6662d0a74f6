// The thread that starts an output's writeback (writeback.h).
#include "platform/output/writeback.h"

#include <algorithm>
#include <system_error>

#include "platform/os/output.h"

namespace check {

WritebackThread::WritebackThread(os::FileHandle file) : file_(file), thread_([this] { Run(); }) {}

WritebackThread::~WritebackThread() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void WritebackThread::Start(std::int64_t offset, std::int64_t length) {
  {
    const std::lock_guard lock(mutex_);
    if (from_ == to_) {
      from_ = offset;
      to_ = offset + length;
    } else {
      from_ = std::min(from_, offset);
      to_ = std::max(to_, offset + length);
    }
  }
  wake_.notify_one();
}

void WritebackThread::Run() {
  try {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || from_ != to_; });
      if (from_ == to_) return;  // stopped, every stretch handed on
      const std::int64_t from = from_;
      const std::int64_t length = to_ - from_;
      from_ = to_ = 0;
      lock.unlock();
      os::StartWriteback(file_, from, length);  // a hint, which fails silently
      lock.lock();
    }
  } catch (const std::system_error&) {
    // A lock that fails ends the hints, not the program: the flush before the rename writes
    // whatever is left.
  }
}

}  // namespace check
