// The per-file events of the detailed analysis: a detector fed what was read of each frame of
// one file, in file order, tells which events the frame marks. It keeps what the frames before
// told of the recorded timecode and of the recording date and time; one detector per file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "dv/format_info.h"

namespace check {

// The rules, as the detector applies them, each at the frame's own format (dv/format.h):
// - tc_missing: no copy of the frame's timecode is valid (digits decimal, frames below the
//   format's 25 or 30, seconds and minutes < 60, hours < 24; see dv::ReadVotedTimecode).
// - tc_repeat: the frame's timecode equals the last valid one before it in the file (in 720p,
//   whose timecode counts pairs of frames, on more than two frames).
// - tc_jump: the frame's timecode is neither that last one nor that last one plus the frames
//   from there to here (25 a second, or 30 a second with the drop-frame numbers skipped when
//   the timecode says it counts so: 00:00:59;29 is followed by 00:01:00;02; in 720p one number
//   for two frames; 23:59:59:24 followed by 00:00:00:00). Frames without a valid timecode in
//   between count as frames, so a few lost timecode packs make no jump. The file's first frame
//   with a valid timecode marks neither.
// - rec_start: the frame's recording date and time (both read) lie before the last ones read
//   in the file, or more than 1 + n / rate seconds after them (n the frames from there to here,
//   whole seconds): a recording's frames keep the second or step to the next. The file's first
//   frame with a recording date and time marks none: its recording begins with the file.
// - concealed: every video block of the frame is damaged.
// - head_even / head_odd: no video block of the odd (even) DIF sequences is damaged, and
//   damaged ones lie in at least two even (odd) sequences. Each of the two heads writes every
//   other track, one track a DIF sequence, so a clogged head loses blocks in every other
//   sequence; damage within one sequence alone is as likely a dropout of the tape.
// - format_change: the frame's format (its system among them), its aspect or its audio mode
//   differs from the last one read before it in the file (a frame that tells no aspect or no
//   audio mode changes neither). A player cannot follow such a change inside one file.
enum class FrameEvent : std::uint8_t {
  kTcJump,
  kTcRepeat,
  kTcMissing,
  kRecStart,
  kConcealed,
  kHeadEven,
  kHeadOdd,
  kFormatChange,
};
// Every event, in the order their words are written.
inline constexpr std::array kAllFrameEvents = {FrameEvent::kTcJump,    FrameEvent::kTcRepeat,
                                               FrameEvent::kTcMissing, FrameEvent::kRecStart,
                                               FrameEvent::kConcealed, FrameEvent::kHeadEven,
                                               FrameEvent::kHeadOdd,   FrameEvent::kFormatChange};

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
  FrameEvents Next(const dv::FormatFrameInfo& frame);

 private:
  void TimecodeEvents(const dv::FormatFrameInfo& frame, FrameEvents& events);
  bool StartsRecording(const dv::FormatFrameInfo& frame);
  bool ChangesFormat(const dv::FormatFrameInfo& frame);

  // The last valid timecode, the frames from it to this one, and the frames in a row that
  // carried it.
  std::optional<dv::VotedTimecode> last_timecode_;
  std::int64_t frames_since_timecode_ = 0;
  unsigned frames_with_timecode_ = 0;
  // The last recording date and time as seconds, and the frames from it to this one.
  std::optional<std::int64_t> last_recorded_;
  std::int64_t frames_since_recorded_ = 0;
  // The last format, aspect and audio mode read.
  const dv::Format* last_format_ = nullptr;
  dv::Aspect last_aspect_ = dv::Aspect::kUnknown;
  std::optional<dv::AudioMode> last_audio_;
};

}  // namespace check
