// Alignment: which frame of each capture is which frame of the tape.
//
// The rule. Each frame is keyed by its recorded timecode; a frame whose timecode is missing or
// invalid takes the key of the frame before it in its capture plus one (or of the first keyed
// frame after it, less the frames between, when none before has one). Two frames of two
// captures are copies of one tape frame only when their keys are equal and they are
// compatible: the recording date and the recording time equal where both carry them, and the
// fingerprint blocks equal where both read them without error (see frame_record.h). The first
// capture with a timecode lays out the tape; each further one is matched to it in order, the
// most frames matched that keep both orders (a longest common subsequence), so that a timecode
// that restarts within the tape names two places told apart by the recording date and time, and
// where that is missing too by the order of the frames. The frames of a capture that match
// nothing are put in between the matched ones where they lie in their capture, merged by
// timecode with the tape's unmatched frames there. A capture without any timecode is aligned by
// frame order, frame i to tape frame i, only when it has as many frames as the tape and each
// frame is compatible with its tape frame; otherwise it cannot be aligned.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "merge/frame_record.h"

namespace merge {

inline constexpr std::int32_t kAbsent = -1;

struct Alignment {
  int captures = 0;
  // Per tape frame, in tape order, one entry per capture: the index of its copy in that
  // capture's records, or kAbsent.
  std::vector<std::int32_t> copies;

  std::size_t frames() const {
    return captures == 0 ? 0 : copies.size() / static_cast<std::size_t>(captures);
  }
  std::span<const std::int32_t> Copies(std::size_t frame) const {
    return std::span(copies).subspan(frame * static_cast<std::size_t>(captures),
                                     static_cast<std::size_t>(captures));
  }
};

struct AlignResult {
  Alignment alignment;
  // The capture that cannot be aligned, or -1 when all were.
  int unaligned = -1;
};

// Aligns the records of each capture, given in command-line order.
AlignResult Align(std::span<const std::vector<FrameRecord>> captures);

}  // namespace merge
