// What one thread's steps over one segment of the file tell the calling thread: the steps
// themselves with their finds, and how far from the segment's start no frame starts. The
// threads (workers.h) fill it in; the ordered replay (follower.h) reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <system_error>
#include <vector>

#include "scan/frame_scan.h"
#include "scan/step.h"

namespace check::scan {

struct StepRecord {
  std::int64_t position;
  std::int64_t next;
  std::int32_t frame;   // index into Segment::frames of its first frame
  std::int32_t frames;  // how many it found
  // Segment::finds' sizes after it: a step's finds are the ones after the step before it.
  std::size_t unchecked_end;
  std::size_t any_end;
  bool frame_ended;  // a frame of the loop's ended at `position` (or it is the file's start)
  bool ends_frame;   // the same for `next`
};

// One thread's steps over one segment of the file.
struct Segment {
  std::vector<StepRecord> steps;
  std::vector<ScannedFrame> frames;
  StepFinds finds;  // in file order
  // No frame starts anywhere from the segment's start up to here, whole or laid out at a place
  // where a frame's first two blocks could start but the ones in laid_out_candidates: the
  // thread's steps tried every offset before it, up to the first frame they found (frames[0],
  // when found_first), and looked for a laid-out frame at each such place.
  std::int64_t clear_end = 0;
  bool found_first = false;
  std::vector<std::int64_t> laid_out_candidates;  // in file order
  // Up to here (at most clear_end) the search for frames of other formats gave up no offset.
  // It gives up a window after so many false candidates, counted from the window's start: past
  // here the loop's window, from a start of its own, may find a frame the thread's did not.
  std::int64_t searched_end = 0;
  bool left_to_caller = false;  // not in memory: the calling thread reads it itself
  std::error_code error;        // of the read at error_position, where the steps end
  std::int64_t error_position = -1;
  std::exception_ptr failure;  // anything else that stopped the thread
};

}  // namespace check::scan
