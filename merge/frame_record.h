// What the merge keeps of each frame of a capture between its two passes: where the frame lies,
// which tape frame it is (recorded timecode, recording date and time), how damaged it is, and a
// fingerprint of its picture, and its DV format. Tens of bytes a frame, so that no frame is held
// in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dv/format.h"
#include "dv/format_info.h"
#include "dv/frame_analysis.h"
#include "dv/recorded.h"

namespace merge {

inline constexpr std::int32_t kNoTimecode = -1;
inline constexpr int kFingerprintBlocks = 8;

struct FrameRecord {
  std::int64_t start = 0;  // file position of the frame's first byte
  // The recorded timecode (the value most of its copies in the subcode agree on) as
  // dv::TimecodeNumber gives it, or kNoTimecode when the frame has no valid one.
  std::int32_t timecode = kNoTimecode;
  // The recording date and time as RecDateTimeCode packs them; 0 when neither is there.
  std::uint64_t rec_date_time = 0;
  std::uint16_t damaged_video = 0;  // video blocks whose STA is not 0
  std::uint16_t damaged_audio = 0;  // audio blocks holding an error-code sample
  // A hash of each of kFingerprintBlocks video blocks at fixed places, and which of them were
  // free of errors: the bytes of a block read without error are the same in every capture.
  std::uint8_t fingerprint_clean = 0;
  // The frame's format, as an index into dv::kFormats, and whether its timecode counts in
  // drop-frame (525/60 only).
  std::uint8_t format_index = 0;
  bool drop_frame = false;
  std::array<std::uint32_t, kFingerprintBlocks> fingerprint{};

  bool damaged() const { return damaged_video != 0 || damaged_audio != 0; }
  const dv::Format& format() const { return *dv::kFormats[format_index]; }
  std::size_t size() const { return format().frame_size(); }
  friend bool operator==(const FrameRecord&, const FrameRecord&) = default;
};

// Fills `record` from the whole frame `frame` of `format` found at file position `start`.
void IndexFrame(dv::Bytes frame, const dv::Format& format, std::int64_t start, FrameRecord& record);

// The same from the frame's analysis (only its video and audio counts, timecode and recording
// date and time are read) and its fingerprint blocks, read apart: `block(k)` gives the
// dv::kBlockSize bytes at FingerprintOffset(format, k) of the frame. A scan that analysed the
// frame where its bytes were leaves only those few blocks to read.
template <typename BlockAt>
void IndexFrame(const dv::FormatFrameInfo& info, std::int64_t start, BlockAt block,
                FrameRecord& record);

// Where fingerprint block `k` (0 ... kFingerprintBlocks - 1) lies in a frame of `format`.
std::size_t FingerprintOffset(const dv::Format& format, int k);

// How the pictures of two frames compare. Copies of one tape frame have the same bytes in every
// block both read without error; a camera's sensor noise changes the compressed bytes of every
// block of the next picture, even of a still scene, so that two different frames agreeing in
// kSameBlocks fingerprint blocks spread over the picture (eight sequences apart, a different
// place of the picture each) and differing in none are not met by chance: only a picture made
// by a program, or one black at all those places, repeats them bit for bit, and such frames
// are told apart by nothing else either. A 32-bit hash of each block makes a false equality of
// four of them a chance of 2^-128. A block read without error in both that differs means two
// frames: a deck's error check lets a wrong block pass far more rarely than it marks it.
// kSame: the recording date and time agree where both carry them (SameRecording), at least
// kSameBlocks fingerprint blocks were read without error in both and all of those are equal.
// kDifferent: the recording date or time or such a block differs. kUnknown: neither, too few
// blocks read in both to tell; only the timecode can say then.
enum class Sameness : std::uint8_t { kDifferent, kUnknown, kSame };
inline constexpr int kSameBlocks = 4;
Sameness Compare(const FrameRecord& a, const FrameRecord& b);

// The timecode `frames` frames on from `timecode` in the recording of `record` (its rate, its
// drop-frame counting), wrapping at midnight both ways: a recording's timecode counts on a frame
// at a time.
std::int32_t CountOn(std::int32_t timecode, std::int32_t frames, const FrameRecord& record);

// Whether two records may be copies of one tape frame, timecode aside: the recording date and
// the recording time each equal where both frames carry it, and the fingerprint blocks equal
// where both read them without error. The format is not asked: copies of one tape frame whose
// headers disagree on it are one tape frame, which the merge then takes from one copy alone
// (see merge_run.h).
bool Compatible(const FrameRecord& a, const FrameRecord& b);

// Whether the recording date and the recording time each equal where both frames carry it.
bool SameRecording(const FrameRecord& a, const FrameRecord& b);

// Whether `b`, following `a` in its capture, is `a` again: the same valid timecode, the same
// recording date and time, and the same picture where both read it without error.
bool Repeats(const FrameRecord& a, const FrameRecord& b);

// -1 or 1 when both frames carry a recording date and time and `a`'s is earlier or later; 0
// otherwise.
int CompareRecorded(const FrameRecord& a, const FrameRecord& b);

// The parts of a packed recording date and time: the date as yyyymmdd, or 0; the time as
// seconds of the day, or -1.
std::uint32_t RecordedDate(std::uint64_t rec_date_time);
std::int32_t RecordedSecond(std::uint64_t rec_date_time);

// The record's fields the analysis gives, and its fingerprint's block `k`.
void RecordInfo(const dv::FormatFrameInfo& info, std::int64_t start, FrameRecord& record);
void AddFingerprint(const std::uint8_t* block, int k, FrameRecord& record);

template <typename BlockAt>
void IndexFrame(const dv::FormatFrameInfo& info, std::int64_t start, BlockAt block,
                FrameRecord& record) {
  RecordInfo(info, start, record);
  for (int k = 0; k < kFingerprintBlocks; ++k) AddFingerprint(block(k), k, record);
}

}  // namespace merge
