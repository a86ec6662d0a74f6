// The per-frame readers of the detailed analysis for a frame of any format (format.h): damage
// in video and audio over all its channels, the recorded timecode as most of its copies give
// it, the recording date and time, the picture's aspect and the audio mode. Like the operations
// of frame_analysis.h they read one recognised frame in place, keep no state and allocate
// nothing; each takes the format FrameFormatAt gave and reads within its frame_size() bytes,
// which `frame` must hold. They visit more of the frame than the plain check needs, so the plain
// check does not call them.
#pragma once

#include <cstdint>
#include <optional>

#include "dv/format.h"
#include "dv/recorded.h"

namespace dv {

// Counts the video blocks (by section type, wherever they lie) of all the frame's channels and
// returns true when any has a non-zero STA.
bool CountVideoErrors(Bytes frame, const Format& format, VideoErrorCount& count);

// Counts, per DIF sequence of the frame (channel by channel), the video blocks (by section type,
// as CountVideoErrors counts them) whose STA is not 0; returns true when there is any.
bool CountDamagePerSequence(Bytes frame, const Format& format, FrameSequenceCounts& damaged);

// Counts, per DIF sequence, the audio blocks holding a sample that is the error code (0x8000 in
// 16-bit audio, 0x800 in 12-bit); returns true when there is any. Each half of a channel's
// sequences (an audio block set: sequences 0-4 and 5-9 of a 525/60 channel, 0-5 and 6-11 of
// a 625/50 one) is read as its first AAUX source pack (0x50) tells, or as the first other
// half's of the frame that has one, or as 16-bit when none has.
bool CountAudioErrors(Bytes frame, const Format& format, FrameSequenceCounts& blocks);

// The quantisation CountAudioErrors reads half `half` (0 ... audio_halves() - 1) with:
// kQuantization16Bit or kQuantization12Bit.
std::uint8_t AudioQuantization(Bytes frame, const Format& format, int half);

// Whether the 72 bytes of samples of an audio block hold an error code, read as
// `quantization` tells.
bool HasAudioErrorCode(const std::uint8_t* samples, std::uint8_t quantization);

// The recorded timecode as most of its copies agree: every timecode pack (0x13) in the sync
// blocks of every subcode block of the frame, whatever its FR flag and sync block number, is
// a copy; a copy is valid when its digits are decimal and in range (frames below the format's
// timecode_base, and in drop-frame counting not a dropped number). The value with the most
// valid copies wins; of values with as many, the one found first in frame order.
struct VotedTimecode {
  Timecode value;
  // 525/60 formats only: the drop-frame flag (PC1 bit 6) of the copies that won. In 625/50 the
  // bit has no such meaning and this is false.
  bool drop_frame = false;
  unsigned copies = 0;  // the valid copies that agree on `value` and `drop_frame`
  friend bool operator==(const VotedTimecode&, const VotedTimecode&) = default;
};
// Returns false, leaving `timecode` untouched, when no copy is valid.
bool ReadVotedTimecode(Bytes frame, const Format& format, VotedTimecode& timecode);

// A timecode as one number: the frames since 00:00:00:00 at `base` frames a second (25, 30, 50
// or 60); in drop-frame counting (at 30 or 60) the first base / 15 numbers of each minute but
// every tenth are skipped, so that a timecode running on is always one more.
std::int64_t TimecodeNumber(const Timecode& timecode, unsigned base, bool drop_frame);
// The timecode a number stands for, its hours not wrapped at 24: TimecodeNumber's inverse.
Timecode TimecodeOfNumber(std::int64_t number, unsigned base, bool drop_frame);

// Reads the first valid recording date pack (0x62) and the first valid recording time pack
// (0x63) of the frame, each looked for first in the VAUX blocks of all its channels and then in
// the subcode's sync blocks, in frame order. A pack is valid when its digits are decimal and
// name a real date, or a time of day (frames are not read: recorders often leave them blank).
// Returns true when either was found.
bool ReadRecDateTime(Bytes frame, const Format& format, RecDateTime& recorded);

enum class Aspect : std::uint8_t { kUnknown, k4x3, k16x9 };
// The picture's aspect: always 16:9 in HD; otherwise from the display select mode (DISP, PC2
// bits 2-0) of the first VAUX source control pack (0x61): 16:9 when it is 010, or 111 in an
// IEC 61834 frame (APT 0), 4:3 for any other; unknown when the frame has no such pack.
Aspect ReadAspect(Bytes frame, const Format& format);

struct AudioMode {
  unsigned channels = 0;     // 2, 4 or 8
  unsigned sample_rate = 0;  // 48000, 44100 or 32000
  unsigned bits = 0;         // 16 (linear) or 12 (nonlinear)
  friend bool operator==(const AudioMode&, const AudioMode&) = default;
};
// The audio mode of the first AAUX source pack (0x50) of the frame that names a known one: the
// sampling frequency (PC4 bits 5-3: 0 48 kHz, 1 44.1 kHz, 2 32 kHz), the quantisation (PC4 bits
// 2-0: 0 16-bit, 1 12-bit) and the audio signal type (PC3 bits 4-0: 0 two channels, or four
// at 32 kHz 12-bit; 2 four channels; 3 eight). Absent when no pack names a known mode.
std::optional<AudioMode> ReadAudioMode(Bytes frame, const Format& format);

// The recorder's own marks of a recording's first and last frames: REC ST and REC END (PC2 bits
// 7 and 6, each 0 where it marks) of the first AAUX source control pack (0x51) in the whole
// sequences `frame` holds - every sequence carries one, so the first few of a frame are enough;
// neither where there is none.
struct RecordingMarks {
  bool start = false;
  bool end = false;
  friend bool operator==(const RecordingMarks&, const RecordingMarks&) = default;
};
RecordingMarks ReadRecordingMarks(Bytes frame, const Format& format);

// Everything the detailed analysis reads of one frame of any format.
struct FormatFrameInfo {
  const Format* format = nullptr;
  VideoErrorCount video;
  FrameSequenceCounts damaged_video{};
  FrameSequenceCounts damaged_audio{};
  std::optional<VotedTimecode> timecode;  // absent: no valid copy (tc_missing)
  // The timecode pack the report renders (FindTimecodePack over the first channel), valid or
  // not, as the report renders it; absent when there is none.
  std::optional<TimecodeText> pack_timecode;
  RecDateTime recorded;
  Aspect aspect = Aspect::kUnknown;
  std::optional<AudioMode> audio;
  RecordingMarks marks;
  friend bool operator==(const FormatFrameInfo&, const FormatFrameInfo&) = default;
};
void ReadFrameInfo(Bytes frame, const Format& format, FormatFrameInfo& info);
// The same with the frame's video count known already (for a clean frame, the scan knows it
// without visiting its blocks: format.video_blocks() blocks of STA 0); the per-sequence damage
// is counted only when it has damaged blocks.
void ReadFrameInfo(Bytes frame, const Format& format, const VideoErrorCount& video,
                   FormatFrameInfo& info);
// What CountVideoErrors gives for a frame of `format` whose video blocks all have STA 0.
VideoErrorCount CleanVideoCount(const Format& format);

}  // namespace dv
