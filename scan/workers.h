// The threads that scan a large file ahead of the calling thread, each a segment at a time from
// the segment's start, recording its steps (segment.h). A segment is scanned only where its
// bytes are in memory already: the calling thread reads the rest front to back, which is what
// a disk does best. At most a few segments are done ahead of the one the caller wants, so that
// memory stays flat whatever the file's size.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/input_file.h"
#include "scan/frame_scan.h"
#include "scan/segment.h"
#include "scan/step.h"

namespace check::scan {

class Workers {
 public:
  Workers(const InputFile& file, std::int64_t segment_size, const StepOptions& options,
          std::function<bool(std::int64_t, std::int64_t)> in_memory);
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers();

  // Starts up to `count` threads; returns how many run.
  unsigned Start(unsigned count);

  // The steps of segment `k`, waiting for them; segments before `k` are not needed any more.
  // The result stays valid until the next call.
  const Segment& Get(std::int64_t k, ScanSink& sink);

 private:
  // A thread's body. Nothing may leave it, or the program ends: a failure of a segment's
  // scan goes to the caller with the segment, and any other (out of memory while handing the
  // segment on) ends the thread and reaches the caller in place of the segment lost.
  void Work();
  void TakeSegments(std::int64_t& k);
  // Segment `k` will not come, nor perhaps, from a thread that failed with none in hand, the
  // ones not yet taken: the caller meets `failure` when it waits for one of those, after the
  // segments before them.
  void Abandon(std::int64_t k, std::exception_ptr failure);
  void Scan(std::int64_t k, Segment& segment);

  const InputFile& file_;
  const std::int64_t segment_size_;
  const StepOptions options_;
  const std::function<bool(std::int64_t, std::int64_t)> in_memory_;
  const std::int64_t segments_;
  std::int64_t lookahead_ = 0;  // segments done ahead of the one wanted, at most

  std::mutex mutex_;
  std::condition_variable work_;  // for the threads: stopping, or a segment may be taken
  std::condition_variable done_;  // for the caller: a segment is done
  std::map<std::int64_t, Segment> results_;
  std::int64_t next_ = 0;         // the next segment to take
  std::int64_t wanted_ = 0;       // the first segment still needed
  std::exception_ptr abandoned_;  // why a thread gave up, at segment abandoned_at_
  std::int64_t abandoned_at_ = 0;
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace check::scan
