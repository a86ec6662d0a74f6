// Timecode arithmetic over a day's numbers.
#include "dv/timecode.h"

#include "dv/format_info.h"

namespace dv {
namespace {

// `number` brought into 0 ... day - 1.
std::int64_t IntoDay(std::int64_t number, std::int64_t day) { return (number % day + day) % day; }

}  // namespace

std::int64_t TimecodeDay(unsigned base, bool drop_frame) {
  // 24:00:00:00 is no time of day but the number one past the day's last, so it equals the day's
  // count; TimecodeNumber must therefore accept hour 24.
  return TimecodeNumber({24, 0, 0, 0}, base, drop_frame);
}

Timecode TimecodeMoved(const Timecode& timecode, std::int64_t frames, unsigned base,
                       bool drop_frame) {
  const std::int64_t day = TimecodeDay(base, drop_frame);
  const std::int64_t number = TimecodeNumber(timecode, base, drop_frame) + frames;
  // The sum may be negative or span several days: at 25, -1 becomes 2159999, which is 23:59:59:24.
  return TimecodeOfNumber(IntoDay(number, day), base, drop_frame);
}

std::int64_t TimecodeDistance(const Timecode& from, const Timecode& to, unsigned base,
                              bool drop_frame) {
  const std::int64_t day = TimecodeDay(base, drop_frame);
  // Equal timecodes give 0, and `to` one frame before `from` gives day - 1, not -1.
  return IntoDay(TimecodeNumber(to, base, drop_frame) - TimecodeNumber(from, base, drop_frame),
                 day);
}

}  // namespace dv
