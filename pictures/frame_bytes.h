// A frame's bytes as a decoder takes them: the whole frame of its format, where the file holds
// less (a frame cut short, a channel lost) or holds its blocks laid out away from their places,
// rebuilt as the scan read it, each lost video block carrying STA 0xF so that it is drawn and
// marked as damaged.
#pragma once

#include <cstdint>
#include <vector>

#include "dv/format.h"
#include "dv/frame_analysis.h"

namespace pictures {

// `read` is what the file holds from the frame's first byte (ScannedFrame::start) over the
// bytes it spans; `laid_out` as ScannedFrame::laid_out tells.
std::vector<std::uint8_t> WholeFrame(dv::Bytes read, const dv::Format& format, bool laid_out);

}  // namespace pictures
