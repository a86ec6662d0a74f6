// The per-file event rules: sequences of frames' readings and the events each frame marks,
// then ffmpeg's two recordings read from their bytes.
#include "check/export/frame_events.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "check/export/frame_exports.h"
#include "tests/frame_builder.h"

namespace {

using check::FrameEvent;

// One frame's readings, written short: the timecode "hh:mm:ss:ff" (";ff" when it counts in
// drop-frame), "" for none or "bad" for no valid copy; the recording date and time
// "yyyy-mm-dd hh:mm:ss", "hh:mm:ss" for a time alone, or "" for none; the damaged video blocks
// of each sequence; the format, aspect and audio mode.
struct Frame {
  const char* timecode = "";
  const char* recorded = "";
  // Sequences left out of a short list are zero: {3, 0, 1} damages sequences 0 and 2 and no
  // others.
  dv::FrameSequenceCounts damaged{};
  const dv::Format* format = &dv::kDv25_625;
  dv::Aspect aspect = dv::Aspect::kUnknown;
  std::optional<dv::AudioMode> audio = std::nullopt;
};

// Builds the readings without any frame bytes. A text that does not parse leaves its field unset,
// so "" and "bad" both come out as a frame without a timecode.
dv::FormatFrameInfo InfoOf(const Frame& frame) {
  dv::FormatFrameInfo info;
  info.format = frame.format;
  info.aspect = frame.aspect;
  info.audio = frame.audio;
  dv::VotedTimecode tc;
  char separator = 0;
  // tc is stored once all five conversions succeed, so a half-read text leaves nothing behind. The
  // %c takes the character before the frames, which tells ':' from ';'.
  if (std::sscanf(frame.timecode, "%u:%u:%u%c%u", &tc.value.hours, &tc.value.minutes,
                  &tc.value.seconds, &separator, &tc.value.frames) == 5) {
    tc.drop_frame = separator == ';';
    tc.copies = 1;
    info.timecode = tc;
  }
  dv::RecDate date;
  dv::RecTime time;
  // A time alone stops at the first '-': "09:00:00" puts 9 into date.year and converts nothing
  // more. That date is dropped, as the second branch scans the text again and stores just the
  // time.
  if (std::sscanf(frame.recorded, "%u-%u-%u %u:%u:%u", &date.year, &date.month, &date.day,
                  &time.hours, &time.minutes, &time.seconds) == 6) {
    info.recorded = {date, time};
  } else if (std::sscanf(frame.recorded, "%u:%u:%u", &time.hours, &time.minutes, &time.seconds) ==
             3) {
    info.recorded.time = time;
  }
  info.video.video_blocks = static_cast<std::uint32_t>(frame.format->video_blocks());
  for (const std::uint32_t n : frame.damaged) info.video.damaged_blocks += n;
  info.damaged_video = frame.damaged;
  return info;
}

// events[n] belongs to frames[n]: "" for no event, several words parted by a space in the order
// EventWords gives them.
struct Case {
  const char* what;
  std::vector<Frame> frames;
  std::vector<std::string> events;  // each frame's words
};

// One detector takes a case's frames in order, since an event depends on the frames before it, and
// a new one per call keeps cases apart. The sizes are ASSERTed because the loop indexes events by
// frame number; a failure there returns from this function, and the test goes on with its next
// case.
void Expect(const Case& c) {
  ASSERT_EQ(c.frames.size(), c.events.size()) << c.what;
  check::FrameEventDetector detector;
  for (std::size_t n = 0; n < c.frames.size(); ++n) {
    EXPECT_EQ(check::EventWords(detector.Next(InfoOf(c.frames[n]))), c.events[n])
        << c.what << ", frame " << n;
  }
}

std::vector<Frame> Without(int count) { return std::vector<Frame>(count); }
std::vector<Frame> Join(std::vector<Frame> a, const std::vector<Frame>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each timecode is compared with the last valid one moved on by the frames since. 10:00:00:05 and,
// three frames later, 10:00:00:08 agree although two frames between had none. Two frames on from
// 23:59:59:24 is 00:00:00:01, so 00:00:00:02 is a jump.
TEST(FrameEvents, Timecode) {
  const Case cases[] = {
      {"one frame after another",
       {{"10:20:30:05"}, {"10:20:30:06"}, {"10:20:30:07"}},
       {"", "", ""}},
      {"seconds, minutes and hours carry", {{"10:59:59:24"}, {"11:00:00:00"}}, {"", ""}},
      {"midnight wraps to 00:00:00:00", {{"23:59:59:24"}, {"00:00:00:00"}}, {"", ""}},
      {"a frame skipped", {{"10:00:00:00"}, {"10:00:00:02"}}, {"", "tc_jump"}},
      {"back by one", {{"10:00:00:05"}, {"10:00:00:04"}}, {"", "tc_jump"}},
      {"midnight is not 24:00:00:00's successor of 23:59:59:23",
       {{"23:59:59:23"}, {"00:00:00:00"}},
       {"", "tc_jump"}},
      {"a repeat, then on from it",
       {{"10:00:00:05"}, {"10:00:00:05"}, {"10:00:00:06"}},
       {"", "tc_repeat", ""}},
      {"frames without a timecode count as frames",
       {{"10:00:00:05"}, {""}, {"bad"}, {"10:00:00:08"}},
       {"", "tc_missing", "tc_missing", ""}},
      {"after a gap the count still holds",
       {{"23:59:59:24"}, {""}, {"00:00:00:02"}},
       {"", "tc_missing", "tc_jump"}},
      {"the first valid timecode marks nothing", {{"bad"}, {"01:00:00:00"}}, {"tc_missing", ""}},
  };
  for (const Case& c : cases) Expect(c);
}

// Timecodes at the other formats' rates.
TEST(FrameEvents, TimecodeOfOtherFormats) {
  const dv::Format* ntsc = &dv::kDv25_525;
  // The expected run is 05 05 06 06, so a third 05 in a row is a repeat and 07 straight after 05 a
  // jump.
  const dv::Format* p720 = &dv::kDvcproHd720p60;
  // Drop-frame passes over numbers, not frames: one frame on from 00:00:59;28 is 00:00:59;29 and
  // two on is 00:01:00;02, so the case with an empty frame between marks no jump. Counted with ':'
  // the minute starts at 00:01:00:00, and :02 is a jump.
  const Case cases[] = {
      {"30 a second", {{"10:00:00:29", "", {}, ntsc}, {"10:00:01:00", "", {}, ntsc}}, {"", ""}},
      {"25 a second is a jump at 30",
       {{"10:00:00:24", "", {}, ntsc}, {"10:00:01:00", "", {}, ntsc}},
       {"", "tc_jump"}},
      {"drop-frame skips 00 and 01 of a minute",
       {{"00:00:59;29", "", {}, ntsc}, {"00:01:00;02", "", {}, ntsc}},
       {"", ""}},
      {"but not of every tenth minute",
       {{"00:09:59;29", "", {}, ntsc}, {"00:10:00;00", "", {}, ntsc}},
       {"", ""}},
      {"without drop-frame no number is skipped",
       {{"00:00:59:29", "", {}, ntsc}, {"00:01:00:02", "", {}, ntsc}},
       {"", "tc_jump"}},
      {"drop-frame across frames without a timecode",
       {{"00:00:59;28", "", {}, ntsc}, {"", "", {}, ntsc}, {"00:01:00;02", "", {}, ntsc}},
       {"", "tc_missing", ""}},
      {"720p: a number lasts two frames",
       {{"10:00:00:05", "", {}, p720},
        {"10:00:00:05", "", {}, p720},
        {"10:00:00:06", "", {}, p720},
        {"10:00:00:06", "", {}, p720}},
       {"", "", "", ""}},
      {"720p: three frames of one number repeat",
       {{"10:00:00:05", "", {}, p720},
        {"10:00:00:05", "", {}, p720},
        {"10:00:00:05", "", {}, p720}},
       {"", "", "tc_repeat"}},
      {"720p: a number skipped",
       {{"10:00:00:05", "", {}, p720}, {"10:00:00:07", "", {}, p720}},
       {"", "tc_jump"}},
  };
  for (const Case& c : cases) Expect(c);
}

// No frame here has a timecode, so tc_missing stands beside each result. A change marks the one
// frame where it appears: the second NTSC frame marks none. An absent reading is passed over, not
// taken as a new value, so the last audio mode is compared with the first across the frame that
// has none.
TEST(FrameEvents, FormatChange) {
  const dv::AudioMode stereo{2, 48000, 16};
  const dv::AudioMode four{4, 32000, 12};
  using dv::Aspect;
  const Case cases[] = {
      {"PAL, then NTSC",
       {{"", "", {}, &dv::kDv25_625}, {"", "", {}, &dv::kDv25_525}, {"", "", {}, &dv::kDv25_525}},
       {"tc_missing", "tc_missing format_change", "tc_missing"}},
      {"4:3, then 16:9",
       {{"", "", {}, &dv::kDv25_625, Aspect::k4x3}, {"", "", {}, &dv::kDv25_625, Aspect::k16x9}},
       {"tc_missing", "tc_missing format_change"}},
      {"a frame that tells no aspect changes none",
       {{"", "", {}, &dv::kDv25_625, Aspect::k4x3},
        {"", "", {}, &dv::kDv25_625, Aspect::kUnknown},
        {"", "", {}, &dv::kDv25_625, Aspect::k4x3}},
       {"tc_missing", "tc_missing", "tc_missing"}},
      {"the audio mode",
       {{"", "", {}, &dv::kDv25_625, Aspect::k4x3, stereo},
        {"", "", {}, &dv::kDv25_625, Aspect::k4x3, std::nullopt},
        {"", "", {}, &dv::kDv25_625, Aspect::k4x3, four}},
       {"tc_missing", "tc_missing", "tc_missing format_change"}},
  };
  for (const Case& c : cases) Expect(c);
}

// Date and time are compared as one moment: 2024-12-31 23:59:59 to 2025-01-01 00:00:00 is a single
// second, while the same clock time a day later is far more than one. In the last case 09:00:00
// lacks a date and is skipped, so 13:37:06 is compared with 13:37:05.
TEST(FrameEvents, RecordingStart) {
  const Case cases[] = {
      {"a recording's frames keep the second or step to the next",
       {{"", "2024-12-14 13:37:05"}, {"", "2024-12-14 13:37:05"}, {"", "2024-12-14 13:37:06"}},
       {"tc_missing", "tc_missing", "tc_missing"}},
      {"two seconds on from one frame to the next",
       {{"", "2024-12-14 13:37:05"}, {"", "2024-12-14 13:37:07"}},
       {"tc_missing", "tc_missing rec_start"}},
      {"back by a second",
       {{"", "2024-12-14 13:37:05"}, {"", "2024-12-14 13:37:04"}},
       {"tc_missing", "tc_missing rec_start"}},
      {"into the next day at midnight",
       {{"", "2024-12-31 23:59:59"}, {"", "2025-01-01 00:00:00"}},
       {"tc_missing", "tc_missing"}},
      {"the same time a day later",
       {{"", "2024-12-14 13:37:05"}, {"", "2024-12-15 13:37:05"}},
       {"tc_missing", "tc_missing rec_start"}},
      {"the file's first recording time marks none",
       {{"10:00:00:00"}, {"10:00:00:01", "2024-12-14 13:37:05"}},
       {"", ""}},
      {"a time without a date is none",
       {{"10:00:00:00", "2024-12-14 13:37:05"},
        {"10:00:00:01", "09:00:00"},
        {"10:00:00:02", "2024-12-14 13:37:06"}},
       {"", "", ""}},
  };
  for (const Case& c : cases) Expect(c);
}

// n frames without a recording time between two that have one allow 1 + n / 25 seconds.
TEST(FrameEvents, RecordingTimeAcrossFramesWithoutIt) {
  const Frame at05{"", "2024-12-14 13:37:05"};
  const Frame at07{"", "2024-12-14 13:37:07"};
  const auto missing = [](std::size_t n) { return std::vector<std::string>(n, "tc_missing"); };
  // 25 frames from 05 to 07: up to 2 seconds allowed.
  Expect({"24 between", Join(Join({at05}, Without(24)), {at07}), missing(26)});
  // 2 frames: one second allowed.
  std::vector<std::string> events = missing(3);
  // From 05 to 07 is two seconds in two frames. The mark goes on the frame that shows the new
  // time, not on the empty one before it.
  events.back() = "tc_missing rec_start";
  Expect({"1 between", Join(Join({at05}, Without(1)), {at07}), events});
}

// head_even needs damage in at least two even sequences and none in an odd one: {3, 0, 1} has it,
// sequence 4 alone does not, and the single block in sequence 3 rules it out. head_odd mirrors
// this, and still holds when the odd sequences are lost whole. With all twelve lost the frame is
// concealed and gets no head word.
TEST(FrameEvents, Damage) {
  constexpr std::uint32_t kAll = dv::kVideoBlocksPerSequence;
  const Case cases[] = {
      {"clean", {{"10:00:00:00"}}, {""}},
      {"every video block",
       {{"10:00:00:00",
         "",
         {kAll, kAll, kAll, kAll, kAll, kAll, kAll, kAll, kAll, kAll, kAll, kAll}}},
       {"concealed"}},
      {"two even sequences", {{"10:00:00:00", "", {3, 0, 1}}}, {"head_even"}},
      {"every odd sequence, all of it",
       {{"10:00:00:00", "", {0, kAll, 0, kAll, 0, kAll, 0, kAll, 0, kAll, 0, kAll}}},
       {"head_odd"}},
      {"one sequence alone", {{"10:00:00:00", "", {0, 0, 0, 0, 9}}}, {""}},
      {"a block in an odd one too", {{"10:00:00:00", "", {5, 0, 5, 1, 5, 0, 5}}}, {""}},
      {"with a missing timecode",
       {{"", "", {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}}},
       {"tc_missing head_odd"}},
  };
  for (const Case& c : cases) Expect(c);
}

// Pins the spelling and the order of the words, on which the joined strings expected above depend.
// Each word is followed by a space, hence the one at the end.
TEST(FrameEvents, Words) {
  std::string all;
  for (const FrameEvent event : check::kAllFrameEvents)
    all += std::string(check::EventWord(event)) + ' ';
  EXPECT_EQ(all,
            "tc_jump tc_repeat tc_missing rec_start concealed head_even head_odd format_change ");
}

// ffmpeg's two recordings back to back: the second begins at frame 2, where mediainfo marks
// both its timecode and its recording date as discontinuous.
TEST(FrameEvents, FfmpegRecordings) {
  const testing_dv::Bytes data = testing_dv::ReadSample("recordings.dv");
  check::FrameEventDetector detector;
  // Frame 2 goes from 10:20:30:06 to 23:59:59:24. Frame 3 wraps to 00:00:00:00, the next number,
  // while its recording time stays at 23:59:59, so it marks nothing. The audio blocks lost in
  // frames 1 and 2 mark nothing either.
  const char* expected[] = {"", "", "tc_jump rec_start", ""};
  for (int n = 0; n < 4; ++n) {
    dv::FormatFrameInfo info;
    dv::ReadFrameInfo(dv::Bytes(data).subspan(n * dv::kFrameSize, dv::kFrameSize), dv::kDv25_625,
                      info);
    EXPECT_EQ(check::EventWords(detector.Next(info)), expected[n]) << n;
  }
}

}  // namespace
