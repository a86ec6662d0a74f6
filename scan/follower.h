// The calling thread's way through the front-to-back loop while the threads scan ahead
// (workers.h): the loop's steps replayed in file order, each taken the cheapest way the segment
// in hand allows, so that the sink gets exactly what a scan front to back would give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/input_file.h"
#include "scan/finds_teller.h"
#include "scan/frame_scan.h"
#include "scan/segment.h"
#include "scan/step.h"

namespace check::scan {

// The calling thread's way through the front-to-back loop while the threads scan ahead. Its
// steps must be the loop's own, in file order; each is taken the cheapest way the segment in
// hand allows, and only where the segment tells nothing does this thread search a window itself.
class Follower {
 public:
  Follower(const InputFile& file, ScanSink& sink, const ScanOptions& options)
      : file_(file), sink_(sink), options_(StepOptionsOf(options)), teller_(sink) {}
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;

  // Where the loop's next window starts.
  std::int64_t position() const { return position_; }
  // Tells the frame whose pieces are still in hand: at the scan's end, or where it stops.
  void Finish() { teller_.Finish(); }

  // The segment's thread took a step from this very position: from here on to the segment's
  // end its steps are the loop's, which are handed on as recorded, each with what it found.
  // (In data without frames the thread's steps may never meet the loop's, which then steps
  // itself: a frame laid out at a window's start is found only by a window starting there.)
  bool TakeOverSteps(const Segment& segment);

  // A window whose offsets all lie where the segment's thread found no frame start, whole or
  // laid out, finds none, and needs no byte read again; unless a frame ended at its start,
  // whose first blocks may be lost. (In data without frames the thread's steps may never meet
  // the loop's: this is how the loop gets through such data.)
  bool SkipClearPart(const Segment& segment);

  // A window that reaches the frame ending the clear part finds that frame first, just as the
  // thread did: its bytes were read and searched there already. Right after a frame, the
  // window's start is looked at for a frame laid out there only where the frame found lies far
  // enough on to leave room for one (in raw DV it lies at the very start).
  bool TakeFrameEndingClearPart(const Segment& segment);

  // With every format asked for, a window that starts where the segment's thread found a whole
  // frame of the 525/60 system, and no frame of the loop's, takes that frame whole, as the
  // thread did.
  bool TakeOtherSystemFrame(const Segment& segment);

  // Anywhere else the window is read and searched here. Returns the OS's error when the read
  // fails.
  std::error_code StepItself(const Segment& segment);

 private:
  // Whether the thread found a channel laid out at a place from the loop's position up to
  // `end`, where the loop's window would look for one.
  bool LaidOutCandidateIn(const Segment& segment, std::int64_t end) const;
  // The frames the segment's thread found besides the loop's, starting from the loop's
  // position up to `end`: the loop's windows there find them too, as the thread's did. Only
  // whole frames lie there: a clear part ends at the first laid-out one.
  void HandOnFinds(const Segment& segment, std::int64_t end);

  // Where the next step starts, and whether a frame of the loop's ends there.
  void HandOn(std::int64_t next, bool frame_ended) {
    position_ = next;
    frame_ended_ = frame_ended;
    sink_.Stepped(next);
  }

  const InputFile& file_;
  ScanSink& sink_;
  const StepOptions options_;
  FindsTeller teller_;
  std::int64_t position_ = 0;
  bool frame_ended_ = true;  // the file's start counts as a frame's end
  StepFinds finds_;
  // This thread's own reader, kept while its steps follow one another and ask for the same
  // capacity.
  std::optional<BufferedReader> reader_;
  std::int64_t reader_next_ = -1;
  std::size_t reader_capacity_ = 0;
  LoopFrames loop_;
};

}  // namespace check::scan
