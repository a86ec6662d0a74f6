// Timecode arithmetic along a recording: a timecode moved on or back by a number of frames, and
// the frames from one timecode to another, at a counting rate (25, 30, 50 or 60 numbers a
// second, drop-frame or not) and across midnight, as a recorder counts on past 23:59:59.
// Pure functions over TimecodeNumber (format_info.h): no state, no allocation.
#pragma once

#include <cstdint>

#include "dv/recorded.h"

namespace dv {

// The numbers a day holds at `base` numbers a second: 2160000 at 25, 2589408 at 30 drop-frame.
std::int64_t TimecodeDay(unsigned base, bool drop_frame);

// `timecode` moved by `frames` (back where negative), wrapped into the day: 23:59:59:24 + 1 is
// 00:00:00:00 at 25, 00:00:00:00 - 1 is 23:59:59;29 at 30 drop-frame.
Timecode TimecodeMoved(const Timecode& timecode, std::int64_t frames, unsigned base,
                       bool drop_frame);

// The frames from `from` on to `to` (0 ... TimecodeDay - 1), counting on past midnight:
// TimecodeMoved(from, TimecodeDistance(from, to)) is `to`.
std::int64_t TimecodeDistance(const Timecode& from, const Timecode& to, unsigned base,
                              bool drop_frame);

}  // namespace dv
