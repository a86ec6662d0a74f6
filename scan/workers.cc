// The threads' side of the scan (workers.h): segments handed out a few ahead of the one the
// calling thread wants, and each scanned by the step rules from its own start.
#include "scan/workers.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>

#include "dv/format.h"

namespace check::scan {

namespace {

// The first frame the step at `position` found, or a position past its last offset.
struct FirstFind {
  std::int64_t start = 0;
  bool whole = false;  // a whole frame of the loop's
};

// A window tries the offsets from its start to kLastCandidate past it, or up to the first frame
// it finds: a whole one of the loop's, one laid out before it, or with every format asked for,
// one of another format before it (the loop's own comes after those). Whole frames of other
// formats found without every format lie in a clear part: the loop's windows there find them
// as the thread's did. The step's finds are the ones from `any_before` and `unchecked_before` on.
FirstFind FirstFindOfStep(std::int64_t position, const LoopFrames& loop, const StepFinds& finds,
                          std::size_t any_before, std::size_t unchecked_before) {
  FirstFind first{position + kLastCandidate + 1, false};
  for (int i = 0; i < loop.count; ++i) {
    const ScannedFrame& frame = loop.frames[static_cast<std::size_t>(i)];
    if (frame.start < first.start) first = {frame.start, !frame.laid_out};
  }
  if (finds.any.size() > any_before && finds.any[any_before].start < first.start) {
    first = {finds.any[any_before].start, false};
  }
  for (std::size_t i = unchecked_before; i < finds.unchecked.size(); ++i) {
    const UncheckedFrame& other = finds.unchecked[i];
    if (other.laid_out && other.start < first.start) first = {other.start, false};
  }
  return first;
}

}  // namespace

Workers::Workers(const InputFile& file, std::int64_t segment_size, const StepOptions& options,
                 std::function<bool(std::int64_t, std::int64_t)> in_memory)
    : file_(file),
      segment_size_(segment_size),
      options_(options),
      in_memory_(std::move(in_memory)),
      segments_((file.size() + segment_size - 1) / segment_size) {}

Workers::~Workers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

unsigned Workers::Start(unsigned count) {
  lookahead_ = 2 * std::int64_t{count};
  try {
    while (threads_.size() < count) threads_.emplace_back(&Workers::Work, this);
  } catch (const std::system_error&) {
    // Fewer threads only make the scan slower.
  }
  return static_cast<unsigned>(threads_.size());
}

const Segment& Workers::Get(std::int64_t k, ScanSink& sink) {
  std::unique_lock lock(mutex_);
  if (k > wanted_) {
    wanted_ = k;
    next_ = std::max(next_, k);
    results_.erase(results_.begin(), results_.lower_bound(k));
    work_.notify_all();
  }
  for (;;) {
    const auto it = results_.find(k);
    if (it != results_.end()) {
      if (it->second.failure) std::rethrow_exception(it->second.failure);
      return it->second;
    }
    if (abandoned_ && k >= abandoned_at_) std::rethrow_exception(abandoned_);
    if (done_.wait_for(lock, std::chrono::milliseconds(20)) == std::cv_status::timeout) {
      lock.unlock();
      sink.Waiting();
      lock.lock();
    }
  }
}

void Workers::Work() {
  std::int64_t k = -1;  // the segment in hand
  try {
    TakeSegments(k);
  } catch (...) {
    Abandon(k, std::current_exception());
  }
}

void Workers::TakeSegments(std::int64_t& k) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      work_.wait(
          lock, [this] { return stopping_ || next_ >= segments_ || next_ < wanted_ + lookahead_; });
      if (stopping_ || next_ >= segments_) return;
      k = next_++;
    }
    Segment segment;
    try {
      Scan(k, segment);
    } catch (...) {
      segment.failure = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      if (k >= wanted_) results_.emplace(k, std::move(segment));
      k = -1;
    }
    done_.notify_all();
  }
}

void Workers::Abandon(std::int64_t k, std::exception_ptr failure) {
  {
    std::lock_guard lock(mutex_);
    const std::int64_t lost = k >= 0 ? k : next_;
    if (!abandoned_ || lost < abandoned_at_) {
      abandoned_ = std::move(failure);
      abandoned_at_ = lost;
    }
  }
  done_.notify_all();
}

void Workers::Scan(std::int64_t k, Segment& segment) {
  const std::int64_t start = k * segment_size_;
  const std::int64_t end = std::min(start + segment_size_, file_.size());
  const std::int64_t stop = end + static_cast<std::int64_t>(WindowReach(options_));
  if (!in_memory_(start, std::min(stop, file_.size()))) {
    segment.left_to_caller = true;
    return;
  }
  BufferedReader reader(file_, start, BufferedReader::kDefaultCapacity, stop);
  // Room for the most frames of every format the segment can hold, and their detailed
  // analysis when read (a large record each): no doubling of the arrays on the way.
  if (options_.all_formats) {
    const auto most = static_cast<std::size_t>((end - start) / dv::kMinFrameSize + 2);
    segment.finds.any.reserve(most);
    if (options_.read_info) segment.finds.infos.reserve(most);
  }
  LoopFrames loop;
  bool clear = true;              // no step has found a frame yet
  bool frame_ended = start == 0;  // as far as this thread can tell
  for (std::int64_t position = start; position < end;) {
    if (stopping_) return;
    std::int64_t next;
    const std::size_t any_before = segment.finds.any.size();
    const std::size_t unchecked_before = segment.finds.unchecked.size();
    try {
      if (clear) FindLaidOutCandidates(reader, position, segment.laid_out_candidates);
      next = Step(reader, position, frame_ended, options_, segment.finds, loop);
    } catch (const std::system_error& error) {
      segment.error = error.code();
      segment.error_position = position;
      return;
    }
    if (clear) {
      const FirstFind first =
          FirstFindOfStep(position, loop, segment.finds, any_before, unchecked_before);
      segment.clear_end = first.start;
      segment.found_first = first.whole;
      clear = first.start > position + kLastCandidate;
      segment.searched_end = std::min(segment.clear_end, segment.finds.given_up_at);
    }
    const bool ends_frame = loop.EndAt(next);
    segment.steps.push_back({position, next, static_cast<std::int32_t>(segment.frames.size()),
                             loop.count, segment.finds.unchecked.size(), segment.finds.any.size(),
                             frame_ended, ends_frame});
    for (int i = 0; i < loop.count; ++i) {
      segment.frames.push_back(loop.frames[static_cast<std::size_t>(i)]);
    }
    frame_ended = ends_frame;
    position = next;
  }
}

}  // namespace check::scan
