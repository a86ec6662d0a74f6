// The timecode of each tape frame, as the alignment gives it (the rule in alignment.h): voted
// by its copies, and where none has one counted on from its neighbours along the tape.
#pragma once

#include <span>
#include <vector>

#include "merge/alignment.h"
#include "merge/frame_record.h"

namespace merge {

// Fills alignment.timecodes, one per tape frame.
void Timecodes(Alignment& alignment, std::span<const std::vector<FrameRecord>> captures);

}  // namespace merge
