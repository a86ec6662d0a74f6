// The per-file event rules over the frames' readings.
#include "check/export/frame_events.h"

#include <chrono>
#include <utility>

namespace check {
namespace {

constexpr std::int64_t kFramesPerDay = std::int64_t{24} * 60 * 60 * dv::kFramesPerSecond;

std::int64_t FramesSinceMidnight(const dv::Timecode& tc) {
  return ((std::int64_t{tc.hours} * 60 + tc.minutes) * 60 + tc.seconds) * dv::kFramesPerSecond +
         tc.frames;
}

std::optional<std::int64_t> RecordedSeconds(const dv::RecDateTime& recorded) {
  if (!recorded.date || !recorded.time) return std::nullopt;
  const dv::RecDate& date = *recorded.date;
  const dv::RecTime& time = *recorded.time;
  const std::chrono::sys_days day{std::chrono::year(static_cast<int>(date.year)) /
                                  std::chrono::month(date.month) / std::chrono::day(date.day)};
  return std::int64_t{day.time_since_epoch().count()} * 24 * 60 * 60 +
         (std::int64_t{time.hours} * 60 + time.minutes) * 60 + time.seconds;
}

// The damage lies in at least two sequences of one parity and in none of the other.
bool OneHead(const dv::SequenceCounts& damaged, int parity) {
  int with_damage = 0;
  for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
    if (damaged[s] == 0) continue;
    if (s % 2 != parity) return false;
    ++with_damage;
  }
  return with_damage >= 2;
}

}  // namespace

static_assert([] {
  for (std::size_t i = 0; i < kAllFrameEvents.size(); ++i) {
    if (static_cast<std::size_t>(kAllFrameEvents[i]) != i) return false;
  }
  return true;
}());

std::string_view EventWord(FrameEvent event) {
  // In the order of the enumeration, which kAllFrameEvents follows.
  constexpr std::array<std::string_view, kAllFrameEvents.size()> kWords = {
      "tc_jump", "tc_repeat", "tc_missing", "rec_start", "concealed", "head_even", "head_odd"};
  return kWords[static_cast<std::size_t>(event)];
}

FrameEvents FrameEventDetector::Next(const dv::FrameInfo& frame) {
  FrameEvents events;
  TimecodeEvents(frame, events);
  if (StartsRecording(frame)) events.Add(FrameEvent::kRecStart);
  const dv::VideoErrorCount& video = frame.video;
  if (video.video_blocks > 0 && video.damaged_blocks == video.video_blocks) {
    events.Add(FrameEvent::kConcealed);
  }
  if (OneHead(frame.damaged_video, 0)) events.Add(FrameEvent::kHeadEven);
  if (OneHead(frame.damaged_video, 1)) events.Add(FrameEvent::kHeadOdd);
  return events;
}

void FrameEventDetector::TimecodeEvents(const dv::FrameInfo& frame, FrameEvents& events) {
  ++frames_since_timecode_;
  if (!frame.has_timecode || !frame.timecode.valid) {
    events.Add(FrameEvent::kTcMissing);
    return;
  }
  const std::int64_t now = FramesSinceMidnight(frame.timecode.value);
  if (last_timecode_) {
    if (now == *last_timecode_) {
      events.Add(FrameEvent::kTcRepeat);
    } else if (now != (*last_timecode_ + frames_since_timecode_) % kFramesPerDay) {
      events.Add(FrameEvent::kTcJump);
    }
  }
  last_timecode_ = now;
  frames_since_timecode_ = 0;
}

bool FrameEventDetector::StartsRecording(const dv::FrameInfo& frame) {
  ++frames_since_recorded_;
  const std::optional<std::int64_t> now = RecordedSeconds(frame.recorded);
  if (!now) return false;
  const std::optional<std::int64_t> last = std::exchange(last_recorded_, now);
  const std::int64_t frames = std::exchange(frames_since_recorded_, 0);
  if (!last) return false;
  const std::int64_t step = *now - *last;
  return step < 0 || step > 1 + frames / dv::kFramesPerSecond;
}

}  // namespace check
