// The ordered replay of the threads' steps (follower.h).
#include "scan/follower.h"

#include <algorithm>
#include <iterator>

#include "dv/format.h"

namespace check::scan {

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
    for (; any < step->any_end; ++any) teller_.Tell(segment.finds.any[any]);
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
  const ScannedFrame& first = *std::lower_bound(
      segment.frames.begin(), segment.frames.end(), segment.clear_end,
      [](const ScannedFrame& frame, std::int64_t at) { return frame.start < at; });
  HandOnFinds(segment, first.start + 1);
  sink_.Frame(first);
  HandOn(first.start + static_cast<std::int64_t>(dv::kFrameSize), true);
  return true;
}

bool Follower::TakeOtherSystemFrame(const Segment& segment) {
  if (!options_.all_formats) return false;
  const auto& found = segment.finds.any;
  const auto frame =
      std::lower_bound(found.begin(), found.end(), position_,
                       [](const FormatFrame& any, std::int64_t at) { return any.start < at; });
  if (frame == found.end() || frame->start != position_ || frame->laid_out ||
      frame->format->system == dv::DvSystem::k625_50) {
    return false;
  }
  // A frame the loop takes whose header names the other system stays the loop's.
  const auto loop =
      std::lower_bound(segment.frames.begin(), segment.frames.end(), position_,
                       [](const ScannedFrame& taken, std::int64_t at) { return taken.start < at; });
  if (loop != segment.frames.end() && loop->start == position_) return false;
  teller_.Tell(*frame);
  HandOn(frame->end(), false);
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
  HandOnFrom(segment.finds.unchecked, end);
  HandOnFrom(segment.finds.any, end);
}

template <typename Found>
void Follower::HandOnFrom(const std::vector<Found>& found, std::int64_t end) {
  const auto first =
      std::lower_bound(found.begin(), found.end(), position_,
                       [](const Found& frame, std::int64_t at) { return frame.start < at; });
  for (auto frame = first; frame != found.end() && frame->start < end; ++frame) {
    teller_.Tell(*frame);
  }
}

}  // namespace check::scan
