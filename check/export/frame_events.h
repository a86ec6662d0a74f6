// The per-file events of the detailed analysis: a detector fed what was read of each frame of
// one file, in file order, tells which events the frame marks. It keeps what the frames before
// told of the recorded timecode and of the recording date and time; one detector per file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "dv/frame_info.h"

namespace check {

// The rules, as the detector applies them:
// - tc_missing: the frame has no timecode pack, or its digits are not valid (frames < 25,
//   seconds and minutes < 60, hours < 24).
// - tc_repeat: the frame's timecode equals the last valid one before it in the file.
// - tc_jump: the frame's timecode is neither that last one nor that last one plus the frames
//   from there to here (25 a second, 23:59:59:24 followed by 00:00:00:00). Frames without a
//   valid timecode in between count as frames, so a few lost timecode packs make no jump. The
//   file's first frame with a valid timecode marks neither.
// - rec_start: the frame's recording date and time (both read) lie before the last ones read
//   in the file, or more than 1 + n / 25 seconds after them (n the frames from there to here,
//   whole seconds): a recording's frames keep the second or step to the next. The file's first
//   frame with a recording date and time marks none: its recording begins with the file.
// - concealed: every video block of the frame is damaged.
// - head_even / head_odd: no video block of the odd (even) DIF sequences is damaged, and
//   damaged ones lie in at least two even (odd) sequences. Each of the two heads writes every
//   other track, one track a DIF sequence, so a clogged head loses blocks in every other
//   sequence; damage within one sequence alone is as likely a dropout of the tape.
enum class FrameEvent : std::uint8_t {
  kTcJump,
  kTcRepeat,
  kTcMissing,
  kRecStart,
  kConcealed,
  kHeadEven,
  kHeadOdd,
};
// Every event, in the order their words are written.
inline constexpr std::array kAllFrameEvents = {
    FrameEvent::kTcJump,    FrameEvent::kTcRepeat, FrameEvent::kTcMissing, FrameEvent::kRecStart,
    FrameEvent::kConcealed, FrameEvent::kHeadEven, FrameEvent::kHeadOdd};

// The event's word: "tc_jump", "tc_repeat", ...
std::string_view EventWord(FrameEvent event);

// The events one frame marks.
class FrameEvents {
 public:
  void Add(FrameEvent event) { bits_ |= Bit(event); }
  bool Has(FrameEvent event) const { return (bits_ & Bit(event)) != 0; }
  bool empty() const { return bits_ == 0; }
  friend bool operator==(FrameEvents, FrameEvents) = default;

 private:
  static constexpr std::uint8_t Bit(FrameEvent event) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(event));
  }
  std::uint8_t bits_ = 0;
};

class FrameEventDetector {
 public:
  // The events of the file's next frame.
  FrameEvents Next(const dv::FrameInfo& frame);

 private:
  void TimecodeEvents(const dv::FrameInfo& frame, FrameEvents& events);
  bool StartsRecording(const dv::FrameInfo& frame);

  // The last valid timecode as frames since midnight, and the frames from it to this one.
  std::optional<std::int64_t> last_timecode_;
  std::int64_t frames_since_timecode_ = 0;
  // The last recording date and time as seconds, and the frames from it to this one.
  std::optional<std::int64_t> last_recorded_;
  std::int64_t frames_since_recorded_ = 0;
};

}  // namespace check
