// The ordered replay of the threads' steps (follower.h).
#include "scan/follower.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "dv/format.h"

namespace check::scan {
namespace {

// The first of `found` (in file order) that starts at `at` or after it.
template <typename Found>
std::size_t FirstFrom(const std::vector<Found>& found, std::int64_t at) {
  const auto first =
      std::lower_bound(found.begin(), found.end(), at,
                       [](const Found& frame, std::int64_t from) { return frame.start < from; });
  return static_cast<std::size_t>(first - found.begin());
}

}  // namespace

bool Follower::TakeOverSteps(const Segment& segment) {
  const auto shared =
      std::lower_bound(segment.steps.begin(), segment.steps.end(), position_,
                       [](const StepRecord& step, std::int64_t at) { return step.position < at; });
  if (shared == segment.steps.end() || shared->position != position_ ||
      shared->frame_ended != frame_ended_) {
    return false;
  }
  std::size_t unchecked = 0, any = 0;
  if (shared != segment.steps.begin()) {
    unchecked = std::prev(shared)->unchecked_end;
    any = std::prev(shared)->any_end;
  }
  for (auto step = shared; step != segment.steps.end(); ++step) {
    for (; unchecked < step->unchecked_end; ++unchecked) {
      teller_.Tell(segment.finds.unchecked[unchecked]);
    }
    for (; any < step->any_end; ++any) teller_.TellAny(segment.finds, any);
    for (int i = 0; i < step->frames; ++i) {
      sink_.Frame(segment.frames[static_cast<std::size_t>(step->frame + i)]);
    }
    HandOn(step->next, step->ends_frame);
  }
  return true;
}

bool Follower::SkipClearPart(const Segment& segment) {
  if (frame_ended_ || position_ + kLastCandidate >= segment.searched_end ||
      LaidOutCandidateIn(segment, position_ + static_cast<std::int64_t>(kNearLastCandidate))) {
    return false;
  }
  HandOnFinds(segment, position_ + kLastCandidate);
  HandOn(position_ + kLastCandidate, false);
  return true;
}

bool Follower::TakeFrameEndingClearPart(const Segment& segment) {
  if ((frame_ended_ && segment.clear_end - position_ >= kMinLaidOutSpan) || !segment.found_first ||
      position_ > segment.clear_end || segment.clear_end > position_ + kLastCandidate ||
      segment.searched_end < segment.clear_end ||
      LaidOutCandidateIn(
          segment,
          std::min(segment.clear_end, position_ + static_cast<std::int64_t>(kNearLastCandidate)))) {
    return false;
  }
  const ScannedFrame& first = segment.frames[FirstFrom(segment.frames, segment.clear_end)];
  HandOnFinds(segment, first.start + 1);
  sink_.Frame(first);
  HandOn(first.start + static_cast<std::int64_t>(dv::kFrameSize), true);
  return true;
}

bool Follower::TakeOtherSystemFrame(const Segment& segment) {
  if (!options_.all_formats) return false;
  const auto& found = segment.finds.any;
  const std::size_t i = FirstFrom(found, position_);
  if (i == found.size() || found[i].start != position_ || found[i].laid_out ||
      found[i].format->system == dv::DvSystem::k625_50) {
    return false;
  }
  // A frame the loop takes whose header names the other system stays the loop's.
  const std::size_t loop = FirstFrom(segment.frames, position_);
  if (loop != segment.frames.size() && segment.frames[loop].start == position_) return false;
  teller_.TellAny(segment.finds, i);
  HandOn(found[i].end(), false);
  return true;
}

std::error_code Follower::StepItself(const Segment& segment) {
  // In the clear part (past where the thread's search for frames of other formats gave up,
  // or where a frame ended at the window's start) the loop's frame test fails at every
  // offset, as the thread found: it is not made again.
  const bool no_loop_frame = position_ + kLastCandidate < segment.clear_end;
  // A whole segment left to this thread is on the disk: it is read in large reads, ahead of
  // the check. Otherwise these steps are few, one or two a segment, and need a window's bytes
  // each.
  const std::size_t capacity =
      segment.left_to_caller ? BufferedReader::kDefaultCapacity : BufferedReader::kMaxWant;
  if (position_ != reader_next_ || capacity != reader_capacity_) {
    reader_.emplace(file_, position_, capacity, INT64_MAX, segment.left_to_caller);
    reader_capacity_ = capacity;
  }
  try {
    reader_next_ = Step(*reader_, position_, frame_ended_, options_, finds_, loop_, no_loop_frame);
  } catch (const std::system_error& error) {
    return error.code();
  }
  teller_.TellStep(finds_, loop_);
  HandOn(reader_next_, loop_.EndAt(reader_next_));
  return {};
}

bool Follower::LaidOutCandidateIn(const Segment& segment, std::int64_t end) const {
  const auto& candidates = segment.laid_out_candidates;
  const auto first = std::lower_bound(candidates.begin(), candidates.end(), position_);
  return first != candidates.end() && *first < end;
}

void Follower::HandOnFinds(const Segment& segment, std::int64_t end) {
  const std::vector<UncheckedFrame>& unchecked = segment.finds.unchecked;
  for (std::size_t i = FirstFrom(unchecked, position_);
       i < unchecked.size() && unchecked[i].start < end; ++i) {
    teller_.Tell(unchecked[i]);
  }
  const std::vector<ScannedFrame>& any = segment.finds.any;
  for (std::size_t i = FirstFrom(any, position_); i < any.size() && any[i].start < end; ++i) {
    teller_.TellAny(segment.finds, i);
  }
}

}  // namespace check::scan
