// The merge's check of its own work against the captures, so that a fault of the alignment
// never reaches the output's name: the alignment's copies before the output is written, the
// frames written before the output takes its name.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "merge/alignment.h"
#include "merge/frame_record.h"
#include "merge/merge_run.h"

namespace merge {

// What in `alignment` of the captures' `records` disagrees with them, in the report's words, or
// empty: every tape frame has a copy; a capture's frames are copies of tape frames in its own
// order, each of one tape frame at most, within the capture; no more tape frames than the
// captures' frames together; and the copies of a tape frame that carry a valid timecode carry
// the same one.
std::string CheckCopies(const Alignment& alignment,
                        std::span<const std::vector<FrameRecord>> records);

// What in the output whose frames came from `sources` disagrees with the captures, or empty:
// it has a frame for every tape frame; no frame repeats the one before it (the same timecode,
// recording date and time and picture) unless a capture holds the two apart, that way; and its
// timecode goes back only where that of a capture does, from its last frame before to its next
// one after.
std::string CheckOutput(const Alignment& alignment,
                        std::span<const std::vector<FrameRecord>> records,
                        std::span<const FrameSources> sources);

}  // namespace merge
