// The per-frame readers of the detailed analysis: the recorded timecode as numbers, the
// recording date and time, and the damage of each DIF sequence in video and in audio. Like the
// operations of frame_analysis.h they read one recognised frame in place, keep no state and
// allocate nothing; they visit more of the frame than the plain check needs, so the plain
// check does not call them.
#pragma once

#include <array>
#include <cstdint>

#include "dv/frame_analysis.h"
#include "dv/recorded.h"

namespace dv {

inline constexpr unsigned kFramesPerSecond = 25;

struct RecordedTimecode {
  Timecode value;
  // Every digit decimal and the numbers in range: frames < 25, seconds and minutes < 60,
  // hours < 24. A blank subcode's pack of 0xFF bytes is not.
  bool valid = false;
  friend bool operator==(const RecordedTimecode&, const RecordedTimecode&) = default;
};

// Reads the pack that FindTimecodePack finds, the one the report renders; returns false,
// leaving `timecode` untouched, when there is none.
bool ReadTimecode(Bytes frame, RecordedTimecode& timecode);

// Reads the first valid recording date pack (0x62) and the first valid recording time pack
// (0x63) of the frame, each looked for first in the VAUX blocks and then in the subcode's sync
// blocks, in frame order. A pack is valid when its digits are decimal and name a real date, or
// a time of day (frames are not read: recorders often leave them blank). Returns true when
// either was found. `frame` must hold a whole frame; a shorter one has neither.
bool ReadRecDateTime(Bytes frame, RecDateTime& recorded);

// Per DIF sequence 0 ... 11.
using SequenceCounts = std::array<std::uint32_t, kSequencesPerFrame>;

// Counts, per DIF sequence, the video blocks (by section type, as CountVideoErrors counts
// them) whose STA is not 0; returns true when there is any. `frame` must hold a whole frame; a
// shorter one counts none.
bool CountDamagePerSequence(Bytes frame, SequenceCounts& damaged);

// Counts, per DIF sequence, the audio blocks holding a sample that is the error code
// (0x8000 in 16-bit audio, 0x800 in 12-bit); returns true when there is any. Each audio
// channel, sequences 0-5 and 6-11, is read as its first AAUX source pack (0x50) tells, or as
// the other channel's when it has none, or as 16-bit when neither has one. `frame` must hold
// a whole frame; a shorter one counts none.
bool CountAudioErrors(Bytes frame, SequenceCounts& blocks);

// The quantisation CountAudioErrors reads audio channel `channel` (0 or 1) of the frame with:
// kQuantization16Bit or kQuantization12Bit. `frame` must hold a whole frame.
std::uint8_t AudioQuantization(Bytes frame, int channel);

// Whether audio block `audio_block` (0 ... 8) of DIF sequence `sequence` holds an error-code
// sample, its samples read as `quantization` tells: the test CountAudioErrors makes of each
// block. `frame` must hold a whole frame.
bool AudioBlockHasError(Bytes frame, int sequence, int audio_block, std::uint8_t quantization);

// Everything the detailed analysis reads of one frame.
struct FrameInfo {
  bool has_timecode = false;  // the two fields below are read only when true
  TimecodeText timecode_text;
  RecordedTimecode timecode;
  RecDateTime recorded;
  VideoErrorCount video;
  SequenceCounts damaged_video{};
  SequenceCounts damaged_audio{};
  friend bool operator==(const FrameInfo&, const FrameInfo&) = default;
};

// Reads all of the above. `video` is what CountVideoErrors gives for the frame, which the scan
// knows already (for a clean frame without visiting its blocks); the per-sequence damage is
// counted only when it has damaged blocks.
void ReadFrameInfo(Bytes frame, const VideoErrorCount& video, FrameInfo& info);
// The same, counting the video blocks first.
void ReadFrameInfo(Bytes frame, FrameInfo& info);

}  // namespace dv
