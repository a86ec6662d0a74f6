// The split at recordings whose frames lack a readable recording date or timecode: where a
// recording starts among such frames, and the first frame's values inferred from the frames
// after it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "check/export/frame_events.h"
#include "dv/timecode.h"
#include "split/cut_plan.h"
#include "split/inferred.h"
#include "split/table.h"

namespace {

// A capture described a character a frame: 'A', 'B', 'C' a frame of that recording with its
// recording date and time and its timecode; 'a', 'b', 'c' one whose date cannot be read; '.' one
// with neither date nor timecode. Recording A is recorded at 10:00, B at 12:00, C at 14:00 (the
// second as the frame's place in the capture tells at 25 frames a second); each one's timecode
// counts on from its own first number, a frame a number, the capture's frame i at first + i.
struct Capture {
  std::string frames = {};
  std::map<std::size_t, dv::RecordingMarks> marks = {};  // the recorder's marks, by frame
  const dv::Format* format = &dv::kDv25_625;
  bool drop_frame = false;
  std::array<std::int64_t, 3> first = {10 * 90000, 11 * 90000, 15 * 90000};  // of A, B, C
};

std::vector<split::SplitFrame> FramesOf(const Capture& capture) {
  std::vector<split::SplitFrame> frames;
  check::FrameEventDetector detector;
  for (std::size_t i = 0; i < capture.frames.size(); ++i) {
    const char c = capture.frames[i];
    const int recording = std::tolower(c) - 'a';
    dv::FormatFrameInfo info;
    info.format = capture.format;
    if (c != '.') {
      const unsigned base = capture.format->timecode_base;
      const auto number = capture.first[recording] + static_cast<std::int64_t>(i);
      info.timecode = dv::VotedTimecode{dv::TimecodeMoved({}, number, base, capture.drop_frame),
                                        capture.drop_frame, 1};
    }
    if (std::isupper(c)) {
      info.recorded.date = dv::RecDate{2024, 5, 1};
      info.recorded.time =
          dv::RecTime{10 + 2 * static_cast<unsigned>(recording), 0, static_cast<unsigned>(i / 25)};
    }
    if (const auto marked = capture.marks.find(i); marked != capture.marks.end()) {
      info.marks = marked->second;
    }
    split::SplitFrame& frame = frames.emplace_back();
    frame.format.format = capture.format;
    frame.timecode = info.timecode;
    frame.recorded = info.recorded;
    frame.marks = info.marks;
    frame.events = detector.Next(info);
  }
  return frames;
}

// The pieces as "first-last:words" joined by spaces.
std::string Plan(const std::vector<split::SplitFrame>& frames) {
  std::string text;
  for (const split::Piece& piece : split::PlanPieces(frames, split::CutRules::Default())) {
    if (!text.empty()) text += ' ';
    text += std::to_string(piece.first) + "-" + std::to_string(piece.last) + ":" +
            piece.cut_by.Words(",");
  }
  return text;
}

TEST(SplitRecordingTest, FramesWithoutADateNeitherCutNorJoinRecordings) {
  const dv::RecordingMarks start{true, false};
  const dv::RecordingMarks end{false, true};
  const std::int64_t day = dv::TimecodeDay(25, false);
  const struct {
    Capture capture;
    std::string pieces;
  } cases[] = {
      // Every date read: the cut at the jump.
      {{.frames = "AAAAABBBBB"}, "0-4: 5-9:rec_start"},
      // The new recording's first frame without its date: its timecode runs back from the next
      // frames, not on from the recording before (it was joined to the recording before).
      {{.frames = "AAAAAbBBBB"}, "0-4: 5-9:rec_start"},
      // ... and marked REC ST: one cut, no one-frame piece.
      {{.frames = "AAAAAbBBBB", .marks = {{5, start}}}, "0-4: 5-9:rec_start"},
      // ... its marks unread and the next frame's REC ST: one cut, no one-frame piece.
      {{.frames = "AAAAAbBBBB", .marks = {{6, start}}}, "0-4: 5-9:rec_start"},
      // The first three frames without their dates.
      {{.frames = "AAAAAbbbBB"}, "0-4: 5-9:rec_start"},
      // The old recording's last frame without its date: its timecode runs on from its own.
      {{.frames = "AAAAaBBBBB"}, "0-4: 5-9:rec_start"},
      // Both sides of the seam without dates: the timecode places the cut between them.
      {{.frames = "AAAaabbBBB"}, "0-4: 5-9:rec_start"},
      // A frame without a date inside a recording, or several, cuts nothing.
      {{.frames = "AAaAAAaaAA"}, "0-9:"},
      // Frames with neither date nor timecode at the seam go to the new recording...
      {{.frames = "AAAA..BBBB"}, "0-3: 4-9:rec_start"},
      // ... unless the recorder marked the old one's end, or the new one's start, among them.
      {{.frames = "AAAA..BBBB", .marks = {{4, end}}}, "0-4: 5-9:rec_start"},
      {{.frames = "AAAA..BBBB", .marks = {{5, start}}}, "0-4: 5-9:rec_start"},
      // A timecode counting on across the recordings tells nothing: the new one takes them.
      {{.frames = "AAAAaBBBBB", .first = {1000, 1000, 1000}}, "0-3: 4-9:rec_start"},
      // A timecode running on across midnight still says the frame is the old recording's.
      {{.frames = "AAAAaBBBBB", .first = {day - 4, 500, 0}}, "0-4: 5-9:rec_start"},
      // 525/60 drop-frame: 00:00:59;29 runs on to 00:01:00;02 (frame 4, the old one's).
      {{.frames = "AAAAaBBBBB",
        .format = &dv::kDv25_525,
        .drop_frame = true,
        .first = {1796, 90000, 0}},
       "0-4: 5-9:rec_start"},
      // Three recordings, a frame without a date at each seam.
      {{.frames = "AAAbBBBcCC"}, "0-2: 3-6:rec_start 7-9:rec_start"},
      // Frames without a date before the capture's first dated one are its first recording's.
      {{.frames = "aaAAABBB"}, "0-4: 5-7:rec_start"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Plan(FramesOf(c.capture)), c.pieces) << c.capture.frames;
  }
}

// More frames without a date in a row than are held: the cut within the last kMaxHeld of them.
TEST(SplitRecordingTest, ALongRunWithoutDatesIsHeldOnlyInPart) {
  const std::size_t run = split::kMaxHeld + 50;
  const std::string frames = "AAAAA" + std::string(run, 'b') + "BBB";
  EXPECT_EQ(Plan(FramesOf({.frames = frames})),
            fmt::format("0-{}: {}-{}:rec_start", 54, 55, run + 7));
}

// The first frame of a piece (the whole capture here) without a timecode or date takes them from
// the frames after it, counted back: a frame's rate, drop-frame and midnight as the tape counts.
TEST(SplitRecordingTest, AFirstFrameTakesItsValuesFromTheFramesAfterIt) {
  const struct {
    Capture capture;
    std::string tape;       // the first frame's timecode as the tape counts it
    std::string container;  // as a container counts it, a number a frame
    bool timecode_inferred;
    std::string recorded;
    bool recorded_inferred;
  } cases[] = {
      // All read: nothing inferred.
      {{.frames = "BBB"}, "11:00:00:00", "11:00:00:00", false, "2024-05-01 12:00:00", false},
      // The first frame with neither: the second's timecode less one frame, its date.
      {{.frames = ".BBB"}, "11:00:00:00", "11:00:00:00", true, "2024-05-01 12:00:00", true},
      // Only the date missing: the timecode its own.
      {{.frames = "bBB"}, "11:00:00:00", "11:00:00:00", false, "2024-05-01 12:00:00", true},
      // Counted back across midnight.
      {{.frames = ".BB", .first = {0, -1, 0}},
       "23:59:59:24",
       "23:59:59:24",
       true,
       "2024-05-01 12:00:00",
       true},
      // 525/60 drop-frame: back from 00:01:00;02 over the dropped numbers.
      {{.frames = ".BB", .format = &dv::kDv25_525, .drop_frame = true, .first = {0, 1799, 0}},
       "00:00:59;29",
       "00:00:59;29",
       true,
       "2024-05-01 12:00:00",
       true},
      // 720p: a tape number for two frames, a container's number a frame.
      {{.frames = ".BB", .format = &dv::kDvcproHd720p60, .first = {0, 1, 0}},
       "00:00:00:01",
       "00:00:00:03",
       true,
       "2024-05-01 12:00:00",
       true},
      // Thirty frames without a date before one at 12:00:01: a whole second back.
      {{.frames = std::string(30, 'b') + "BB"},
       "11:00:00:00",
       "11:00:00:00",
       false,
       "2024-05-01 12:00:00",
       true},
      // Nothing read in the piece: nothing inferred.
      {{.frames = "..."}, "", "", false, "", false},
  };
  for (const auto& c : cases) {
    const std::vector<split::SplitFrame> frames = FramesOf(c.capture);
    const split::Piece piece{0, frames.size() - 1, {}, {}};
    const std::optional<split::FrameTimecode> timecode = split::TimecodeOf(frames, piece, 0);
    const std::optional<split::FrameRecorded> recorded = split::RecordedOf(frames, piece, 0);
    using split::detail::TimecodeText;
    EXPECT_EQ(timecode ? TimecodeText(timecode->tape, timecode->tape.value.frames) : "", c.tape)
        << c.capture.frames;
    EXPECT_EQ(timecode ? TimecodeText({timecode->container, timecode->tape.drop_frame, 0},
                                      timecode->container.frames)
                       : "",
              c.container)
        << c.capture.frames;
    EXPECT_EQ(timecode && timecode->inferred, c.timecode_inferred) << c.capture.frames;
    const std::string text =
        recorded ? fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", recorded->value.date->year,
                               recorded->value.date->month, recorded->value.date->day,
                               recorded->value.time->hours, recorded->value.time->minutes,
                               recorded->value.time->seconds)
                 : "";
    EXPECT_EQ(text, c.recorded) << c.capture.frames;
    EXPECT_EQ(recorded && recorded->inferred, c.recorded_inferred) << c.capture.frames;
  }
}

// A piece's row gives its last frame's timecode and recording date and time as it gives its
// first's: read, else inferred from the frames before it (counted on), and says which.
TEST(SplitRecordingTest, ALastFrameTakesItsValuesFromTheFramesBeforeIt) {
  const struct {
    std::string frames;
    std::string timecode;
    bool timecode_inferred;
    std::string recorded;
    bool recorded_inferred;
  } cases[] = {
      {"BBB", "11:00:00:02", false, "2024-05-01 12:00:00", false},
      {"BB.", "11:00:00:02", true, "2024-05-01 12:00:00", true},
      {"BBb", "11:00:00:02", false, "2024-05-01 12:00:00", true},
      {"...", "", false, "", false},
  };
  for (const auto& c : cases) {
    const std::vector<split::SplitFrame> frames = FramesOf({.frames = c.frames});
    const split::Piece piece{0, frames.size() - 1, {}, {}};
    const split::PieceRow row =
        split::detail::RowOf("t.dv", frames, piece, 1, split::Container::kDv);
    EXPECT_EQ(row.last_timecode, c.timecode) << c.frames;
    EXPECT_EQ(row.last_timecode_inferred, c.timecode_inferred) << c.frames;
    EXPECT_EQ(row.last_recorded, c.recorded) << c.frames;
    EXPECT_EQ(row.last_recorded_inferred, c.recorded_inferred) << c.frames;
  }
}

}  // namespace
