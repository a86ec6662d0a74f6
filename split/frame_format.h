// What a player must know before it shows a frame - the TV system, the picture's aspect ratio,
// the sound's channels, rate and sample size - read from one frame's own packs, and whether a
// frame changes it. For now a frame is read as the scan recognises it, 625 lines/50 Hz DV25;
// a table of all DV formats can take this reader's place behind the same two functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dv/frame_analysis.h"

namespace split {

struct AudioMode {
  std::uint8_t channels = 2;          // 2, or 4 (two pairs at 32 kHz, 12-bit)
  std::uint32_t sample_rate = 48000;  // 48000, 44100 or 32000
  std::uint8_t bits = 16;             // 16 linear or 12 nonlinear
  friend bool operator==(const AudioMode&, const AudioMode&) = default;
};

// Each part is absent when the frame carries no readable pack for it (a damaged or blank one).
struct FrameFormat {
  std::optional<std::uint16_t> lines;  // 625 or 525, from the header block's DSF flag
  std::optional<bool> wide;            // 16:9, from the VAUX source control pack (0x61)
  std::optional<AudioMode> audio;      // from the AAUX source pack (0x50)
  friend bool operator==(const FrameFormat&, const FrameFormat&) = default;
};

// The recorder's own marks of a recording's first and last frames (AAUX source control pack
// 0x51, REC ST and REC END, each 0 where it marks).
struct RecordingMarks {
  bool start = false;
  bool end = false;
};

// Reads the format and the marks from the frame's first DIF sequence: `frame` must hold at
// least its first dv::kSequenceSize bytes.
FrameFormat ReadFrameFormat(dv::Bytes frame);
RecordingMarks ReadRecordingMarks(dv::Bytes frame);

// Whether `read` names a part other than `known` has; parts either lacks are no change.
bool FormatChanges(const FrameFormat& known, const FrameFormat& read);
// `known` with the parts `read` has taken from it.
FrameFormat UpdateFormat(FrameFormat known, const FrameFormat& read);

// "625/50 16:9 PCM 2x48000 16bit" - the parts not known are left out.
std::string FormatText(const FrameFormat& format);

}  // namespace split
