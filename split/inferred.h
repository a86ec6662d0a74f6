// What a frame of a piece recorded, where it cannot be read inferred from the frames around it
// in the piece: its timecode counted on or back at the format's rate (drop-frame and midnight
// as the recorder counts them), its recording date and time where the dated frames around it
// agree. A piece's name, its container's timecode and date and its row take its first frame's.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "dv/format_info.h"
#include "split/cut_plan.h"

namespace split {

struct FrameTimecode {
  dv::VotedTimecode tape;  // as the tape counts it: in 720p a number for two frames
  // As a container counts it, a number a frame: in 720p the tape's number doubled (a read
  // frame taken as the first of its pair), at 50 or 60 a second.
  dv::Timecode container;
  bool inferred = false;  // counted from another frame's
};
// The timecode of frame `index` of `piece`: its own, else the nearest frame's after it in the
// piece counted back, else the nearest's before it counted on (where both are there, they must
// agree); none where no frame of the piece has one.
std::optional<FrameTimecode> TimecodeOf(std::span<const SplitFrame> frames, const Piece& piece,
                                        std::size_t index);

struct FrameRecorded {
  dv::RecDateTime value;  // both date and time
  bool inferred = false;
};
// The recording date and time of frame `index` of `piece`: its own where both are read, else
// the nearest dated frame's after it less the whole seconds of the frames between, or the
// nearest's before it plus them (where both are there, they must agree).
std::optional<FrameRecorded> RecordedOf(std::span<const SplitFrame> frames, const Piece& piece,
                                        std::size_t index);

}  // namespace split
