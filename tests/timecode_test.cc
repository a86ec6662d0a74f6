// Timecode arithmetic: moving a timecode by frames at each counting rate, across dropped
// numbers and midnight, and the distance back.
#include "dv/timecode.h"

#include <gtest/gtest.h>

namespace {

TEST(TimecodeArithmeticTest, MovesAcrossDroppedNumbersAndMidnight) {
  const struct {
    dv::Timecode from;
    std::int64_t frames;
    unsigned base;
    bool drop_frame;
    dv::Timecode to;
  } cases[] = {
      // A day's last frame runs on into the next day's first, both ways.
      {{23, 59, 59, 24}, 1, 25, false, {0, 0, 0, 0}},
      {{0, 0, 0, 0}, -1, 25, false, {23, 59, 59, 24}},
      {{23, 59, 59, 29}, 1, 30, true, {0, 0, 0, 0}},
      {{0, 0, 0, 1}, -2, 30, true, {23, 59, 59, 29}},
      // Drop-frame skips numbers 0 and 1 of each minute but every tenth, also going back.
      {{0, 0, 59, 29}, 1, 30, true, {0, 1, 0, 2}},
      {{0, 1, 0, 2}, -1, 30, true, {0, 0, 59, 29}},
      {{0, 9, 59, 29}, 1, 30, true, {0, 10, 0, 0}},
      // Non-drop 30 keeps every number.
      {{0, 0, 59, 29}, 1, 30, false, {0, 1, 0, 0}},
      // 720p counted a number a frame: 60 drop-frame skips four, 50 none.
      {{0, 0, 59, 59}, 1, 60, true, {0, 1, 0, 4}},
      {{10, 0, 0, 49}, 1, 50, false, {10, 0, 1, 0}},
      // An hour back, and a whole day on, which changes nothing.
      {{10, 0, 0, 0}, -90000, 25, false, {9, 0, 0, 0}},
      {{10, 20, 30, 5}, 2160000, 25, false, {10, 20, 30, 5}},
      {{1, 2, 3, 4}, 0, 30, true, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    const dv::Timecode moved = dv::TimecodeMoved(c.from, c.frames, c.base, c.drop_frame);
    EXPECT_EQ(moved, c.to) << c.frames << " from " << c.from.hours << ":" << c.from.minutes << ":"
                           << c.from.seconds << ":" << c.from.frames << " at " << c.base;
    const std::int64_t day = dv::TimecodeDay(c.base, c.drop_frame);
    EXPECT_EQ(dv::TimecodeDistance(c.from, c.to, c.base, c.drop_frame),
              (c.frames % day + day) % day)
        << c.frames << " at " << c.base;
  }
  EXPECT_EQ(dv::TimecodeDay(25, false), 2160000);
  EXPECT_EQ(dv::TimecodeDay(30, true), 2589408);
  EXPECT_EQ(dv::TimecodeDay(60, true), 2 * 2589408);
}

}  // namespace
