// The sources of the output frames and their sums per recording.
#include "merge/sources.h"

namespace merge {
namespace {

// Frames a second at the format's timecode rate.
std::int64_t Rate(const FrameRecord& record) { return record.format().timecode_base; }

// A timecode missing on either side is no evidence of a break. With the last valid one 3 frames
// back at 100, 100 to 103 run on; 99 or 104 starts a recording.
bool TimecodeRunsOn(const FrameRecord& before, const FrameRecord& next, std::int64_t frames) {
  if (before.timecode == kNoTimecode || next.timecode == kNoTimecode) return true;
  if (Rate(before) != Rate(next) || before.drop_frame != next.drop_frame) return false;
  const std::int64_t step = next.timecode - before.timecode;
  return step >= 0 && step <= frames;
}

// Date and time are judged apart, so a frame with just one of them is still tested on that one.
// The division drops the remainder: 30 frames at a rate of 25 allow 1 + 1 = 2 seconds.
bool ClockRunsOn(const FrameRecord& before, const FrameRecord& next, std::int64_t frames) {
  const std::uint32_t date = RecordedDate(before.rec_date_time);
  const std::uint32_t next_date = RecordedDate(next.rec_date_time);
  if (date != 0 && next_date != 0 && date != next_date) return false;
  const std::int32_t second = RecordedSecond(before.rec_date_time);
  const std::int32_t next_second = RecordedSecond(next.rec_date_time);
  if (second < 0 || next_second < 0) return true;
  return next_second >= second && next_second - second <= 1 + frames / Rate(next);
}

}  // namespace

// Both distances grow before the comparison, so directly neighbouring frames are 1 apart. The
// reference returned holds until the next recording is added.
RecordingSources& SourceBook::RecordingOf(const FrameRecord& record) {
  ++since_timecode_;
  ++since_recorded_;
  std::vector<RecordingSources>& recordings = summary_.recordings;
  const bool runs_on = !recordings.empty() &&
                       TimecodeRunsOn(last_timecode_, record, since_timecode_) &&
                       ClockRunsOn(last_recorded_, record, since_recorded_);
  // Replaced only after the comparison above; a frame without a timecode leaves the last valid one
  // in place, its distance still growing.
  if (record.timecode != kNoTimecode) {
    last_timecode_ = record;
    since_timecode_ = 0;
  }
  if (record.rec_date_time != 0) {
    last_recorded_ = record;
    since_recorded_ = 0;
  }
  const auto frame = static_cast<std::int64_t>(summary_.sources.size());
  if (!runs_on) {
    RecordingSources& started = recordings.emplace_back();
    started.first_frame = frame;
    started.first = record;
    // One counter per capture, as Add indexes them by the base's capture.
    started.whole.resize(captures_);
  }
  RecordingSources& recording = recordings.back();
  recording.last_frame = frame;
  recording.last = record;
  return recording;
}

void SourceBook::Add(CaptureFrame base, const FrameRecord& record,
                     std::span<const TakenBlocks> taken, std::uint32_t missing_video,
                     std::uint32_t missing_audio) {
  // Must come before the push into summary_.sources, whose size is taken as this frame's number.
  RecordingSources& recording = RecordingOf(record);
  ++(taken.empty() ? recording.whole[base.capture] : recording.rebuilt);
  recording.missing_video += missing_video;
  recording.missing_audio += missing_audio;
  // first_taken is the size before the append below: with 5 blocks held and 3 taken, this frame's
  // are 5 to 7.
  summary_.sources.push_back({.offset = record.start,
                              .base = base,
                              .first_taken = static_cast<std::uint32_t>(summary_.taken.size()),
                              .taken = static_cast<std::uint16_t>(taken.size()),
                              .missing_video = static_cast<std::uint16_t>(missing_video),
                              .missing_audio = static_cast<std::uint16_t>(missing_audio)});
  summary_.taken.insert(summary_.taken.end(), taken.begin(), taken.end());
}

}  // namespace merge
