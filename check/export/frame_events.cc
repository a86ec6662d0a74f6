// The per-file event rules over the frames' readings.
#include "check/export/frame_events.h"

#include <chrono>
#include <utility>

namespace check {
namespace {

// 24:00:00:00 is one past the last timecode of a day, so its number is how many numbers a day
// holds: the modulus by which TimecodeEvents wraps at midnight.
std::int64_t FramesPerDay(unsigned base, bool drop_frame) {
  return dv::TimecodeNumber({24, 0, 0, 0}, base, drop_frame);
}

// Seconds since 1970-01-01 with no regard to time zones, as only the difference of two such values
// is used. A date without a time, or a time without a date, gives nothing.
std::optional<std::int64_t> RecordedSeconds(const dv::RecDateTime& recorded) {
  if (!recorded.date || !recorded.time) return std::nullopt;
  const dv::RecDate& date = *recorded.date;
  const dv::RecTime& time = *recorded.time;
  const std::chrono::sys_days day{std::chrono::year(static_cast<int>(date.year)) /
                                  std::chrono::month(date.month) / std::chrono::day(date.day)};
  // Widened before multiplying: from day 24856 (2038-01-20) on, the seconds no longer fit a signed
  // 32-bit integer.
  return std::int64_t{day.time_since_epoch().count()} * 24 * 60 * 60 +
         (std::int64_t{time.hours} * 60 + time.minutes) * 60 + time.seconds;
}

// The damage lies in at least two sequences of one parity and in none of the other.
bool OneHead(const dv::FrameSequenceCounts& damaged, int parity) {
  int with_damage = 0;
  for (int s = 0; s < dv::kMaxSequencesPerFrame; ++s) {
    if (damaged[s] == 0) continue;
    if (s % 2 != parity) return false;
    ++with_damage;
  }
  // For parity 0, damage in sequences 0 and 4 gives true, in 0 and 3 false as soon as 3 is
  // reached, and in 4 alone false for want of a second sequence.
  return with_damage >= 2;
}

}  // namespace

// EventWord indexes its words by the event's value, so the list must hold the events in the order
// of their values, without a gap.
static_assert([] {
  for (std::size_t i = 0; i < kAllFrameEvents.size(); ++i) {
    if (static_cast<std::size_t>(kAllFrameEvents[i]) != i) return false;
  }
  return true;
}());

std::string_view EventWord(FrameEvent event) {
  // In the order of the enumeration, which kAllFrameEvents follows.
  constexpr std::array<std::string_view, kAllFrameEvents.size()> kWords = {
      "tc_jump",   "tc_repeat", "tc_missing", "rec_start",
      "concealed", "head_even", "head_odd",   "format_change"};
  return kWords[static_cast<std::size_t>(event)];
}

// To be called once for each frame, in file order: the timecode, recording and format checks each
// move their own state on, so a skipped or repeated call would shift the distances they measure.
FrameEvents FrameEventDetector::Next(const dv::FormatFrameInfo& frame) {
  FrameEvents events;
  TimecodeEvents(frame, events);
  if (StartsRecording(frame)) events.Add(FrameEvent::kRecStart);
  const dv::VideoErrorCount& video = frame.video;
  // Without the first test, a frame with no video blocks would count as concealed, 0 being equal
  // to 0.
  if (video.video_blocks > 0 && video.damaged_blocks == video.video_blocks) {
    events.Add(FrameEvent::kConcealed);
  }
  // A channel's sequences are even in number, so a sequence's parity is the same within its
  // channel as within the frame.
  if (OneHead(frame.damaged_video, 0)) events.Add(FrameEvent::kHeadEven);
  if (OneHead(frame.damaged_video, 1)) events.Add(FrameEvent::kHeadOdd);
  if (ChangesFormat(frame)) events.Add(FrameEvent::kFormatChange);
  return events;
}

void FrameEventDetector::TimecodeEvents(const dv::FormatFrameInfo& frame, FrameEvents& events) {
  // Counted before the validity test, so that frames without a valid timecode still widen the step
  // allowed to the next valid one.
  ++frames_since_timecode_;
  if (!frame.timecode) {
    events.Add(FrameEvent::kTcMissing);
    return;
  }
  const dv::VotedTimecode& timecode = *frame.timecode;
  const dv::Format& format = *frame.format;
  if (last_timecode_) {
    // The last one counted as this frame counts.
    const unsigned base = format.timecode_base;
    const bool drop_frame = timecode.drop_frame;
    const std::int64_t day = FramesPerDay(base, drop_frame);
    const std::int64_t now = dv::TimecodeNumber(timecode.value, base, drop_frame);
    // Brought into this frame's day, since a timecode read at another base may number past its
    // end: 23:59:59 with frame 29, counted at 25 a second, is 2160004 and wraps to 4.
    const std::int64_t last = dv::TimecodeNumber(last_timecode_->value, base, drop_frame) % day;
    const std::int64_t per = format.frames_per_timecode();
    if (now == last) {
      // The frame that set last_timecode_ counted as 1, so with one frame a number the second
      // equal one is a repeat, with two frames a number the third.
      if (++frames_with_timecode_ > per) events.Add(FrameEvent::kTcRepeat);
      last_timecode_ = timecode;
      frames_since_timecode_ = 0;
      return;
    }
    // With two frames a number, the frames since the last one may hold a number's second
    // frame or not.
    const std::int64_t fewest = frames_since_timecode_ / per;
    // Three frames on at two a number give 1 to 2 steps; at one frame a number both bounds are the
    // distance itself.
    const std::int64_t most = (frames_since_timecode_ + per - 1) / per;
    bool continues = false;
    // Step 0 is the equal timecode handled above; it would arise here one frame on at two frames a
    // number.
    for (std::int64_t step = std::max<std::int64_t>(fewest, 1); step <= most; ++step) {
      continues = continues || now == (last + step) % day;
    }
    if (!continues) events.Add(FrameEvent::kTcJump);
  }
  // After a jump too the new timecode becomes the reference, so one break marks one frame and not
  // all that follow.
  last_timecode_ = timecode;
  frames_since_timecode_ = 0;
  frames_with_timecode_ = 1;
}

bool FrameEventDetector::StartsRecording(const dv::FormatFrameInfo& frame) {
  ++frames_since_recorded_;
  const std::optional<std::int64_t> now = RecordedSeconds(frame.recorded);
  if (!now) return false;
  const std::optional<std::int64_t> last = std::exchange(last_recorded_, now);
  const std::int64_t frames = std::exchange(frames_since_recorded_, 0);
  if (!last) return false;
  const std::int64_t step = *now - *last;
  const dv::FrameRate rate = frame.format->rate;
  // At 25 frames a second, 50 frames allow 1 + 2 = 3 seconds; a step of 4 marks a new recording.
  // Multiplying by the denominator first keeps fractional rates exact until the one division.
  return step < 0 || step > 1 + frames * rate.denominator / rate.numerator;
}

bool FrameEventDetector::ChangesFormat(const dv::FormatFrameInfo& frame) {
  bool changes = last_format_ != nullptr && frame.format != last_format_;
  last_format_ = frame.format;
  // Each last value is stored by a statement of its own, outside the short-circuited tests, so it
  // is kept up to date even when an earlier difference has already settled the result.
  if (frame.aspect != dv::Aspect::kUnknown) {
    changes = changes || (last_aspect_ != dv::Aspect::kUnknown && frame.aspect != last_aspect_);
    last_aspect_ = frame.aspect;
  }
  if (frame.audio) {
    changes = changes || (last_audio_ && *frame.audio != *last_audio_);
    last_audio_ = frame.audio;
  }
  return changes;
}

}  // namespace check
