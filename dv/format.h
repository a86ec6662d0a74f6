// The DV formats a raw DIF stream may carry, and the recognition of a frame of any of them.
// Every format builds its frame of the same DIF sequence (dif_layout.h: 150 blocks, subcode in
// blocks 1-2, VAUX in 3-5, then nine runs of an audio block and fifteen video blocks); they
// differ in how many sequences a DIF channel has (10 in the 525/60 system, 12 in 625/50) and
// how many DIF channels a frame has (one at 25 Mbit/s, two at 50, four for 1080-line HD; 720p
// frames are two channels at twice the rate). A frame lays its channels one after another,
// so sequence i of a frame (channel i / sequences, sequence i % sequences) starts at
// i × 12000 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "dv/dif_layout.h"
#include "dv/frame_analysis.h"

namespace dv {

// Frames per second as an exact fraction.
struct FrameRate {
  unsigned numerator;
  unsigned denominator;
  friend constexpr bool operator==(const FrameRate&, const FrameRate&) = default;
};

// The system flag (DSF) of the header block: the line and field system of the frame.
enum class DvSystem : std::uint8_t { k525_60 = 0, k625_50 = 1 };

struct Format {
  std::string_view name;  // as the reports write it
  DvSystem system;
  // The VAUX source pack's signal type (STYPE) that names the format: 0x00 25 Mbit/s, 0x04
  // 50 Mbit/s, 0x14 1080-line HD, 0x18 720-line HD.
  std::uint8_t signal_type;
  // The header block's track application ID (APT) a 25 Mbit/s format requires: 0 for IEC 61834
  // (consumer DV and DVCAM), 1 for SMPTE 314M (DVCPRO); kAnyApt where it does not tell.
  std::uint8_t apt;
  int channels;   // DIF channels a frame
  int sequences;  // DIF sequences a channel
  FrameRate rate;
  // What the recorded timecode counts frames to: 25 or 30, also for 720p, whose timecode counts
  // pairs of frames.
  unsigned timecode_base;
  bool hd;

  constexpr int total_sequences() const { return channels * sequences; }
  constexpr std::size_t frame_size() const { return total_sequences() * kSequenceSize; }
  constexpr int blocks() const { return total_sequences() * kBlocksPerSequence; }
  constexpr int video_blocks() const { return total_sequences() * kVideoBlocksPerSequence; }
  // Audio error codes and AAUX packs are read per half of a channel's sequences (an audio
  // block set): two a channel.
  constexpr int audio_halves() const { return 2 * channels; }
  constexpr int sequences_per_half() const { return sequences / 2; }
  // Frames a timecode number lasts: 2 in 720p, whose timecode counts pairs of frames, else 1.
  constexpr unsigned frames_per_timecode() const {
    return (rate.numerator + rate.denominator * timecode_base / 2) /
           (rate.denominator * timecode_base);
  }
};
inline constexpr std::uint8_t kAnyApt = 0xFF;

// Where the subcode and VAUX blocks lie, the same in every sequence of every format.
inline constexpr int kSubcodeBlocks[] = {kFirstSubcodeBlock, kFirstSubcodeBlock + 1};
inline constexpr int kVauxBlocks[] = {kFirstVauxBlock, kFirstVauxBlock + 1, kFirstVauxBlock + 2};
static_assert(std::size(kSubcodeBlocks) == kSubcodeBlocksPerSequence &&
              std::size(kVauxBlocks) == kVauxBlocksPerSequence);

inline constexpr int kSequences525 = 10;
inline constexpr int kSequences625 = 12;
inline constexpr FrameRate kRate25{25, 1};
inline constexpr FrameRate kRate2997{30000, 1001};
inline constexpr FrameRate kRate50{50, 1};
inline constexpr FrameRate kRate5994{60000, 1001};

// clang-format off
inline constexpr Format kDv25_625 {"DV25 625/50",       DvSystem::k625_50, 0x00, 0, 1, 12, kRate25,   25, false};
inline constexpr Format kDv25_525 {"DV25 525/60",       DvSystem::k525_60, 0x00, 0, 1, 10, kRate2997, 30, false};
inline constexpr Format kDvcpro25_625{"DVCPRO25 625/50", DvSystem::k625_50, 0x00, 1, 1, 12, kRate25,   25, false};
inline constexpr Format kDvcpro25_525{"DVCPRO25 525/60", DvSystem::k525_60, 0x00, 1, 1, 10, kRate2997, 30, false};
inline constexpr Format kDvcpro50_625{"DVCPRO50 625/50", DvSystem::k625_50, 0x04, kAnyApt, 2, 12, kRate25,   25, false};
inline constexpr Format kDvcpro50_525{"DVCPRO50 525/60", DvSystem::k525_60, 0x04, kAnyApt, 2, 10, kRate2997, 30, false};
inline constexpr Format kDvcproHd1080i50{"DVCPRO HD 1080i50", DvSystem::k625_50, 0x14, kAnyApt, 4, 12, kRate25,   25, true};
inline constexpr Format kDvcproHd1080i60{"DVCPRO HD 1080i60", DvSystem::k525_60, 0x14, kAnyApt, 4, 10, kRate2997, 30, true};
inline constexpr Format kDvcproHd720p50 {"DVCPRO HD 720p50",  DvSystem::k625_50, 0x18, kAnyApt, 2, 12, kRate50,   25, true};
inline constexpr Format kDvcproHd720p60 {"DVCPRO HD 720p60",  DvSystem::k525_60, 0x18, kAnyApt, 2, 10, kRate5994, 30, true};
// clang-format on

inline constexpr std::array<const Format*, 10> kFormats = {
    &kDv25_625,     &kDv25_525,        &kDvcpro25_625,    &kDvcpro25_525,   &kDvcpro50_625,
    &kDvcpro50_525, &kDvcproHd1080i50, &kDvcproHd1080i60, &kDvcproHd720p50, &kDvcproHd720p60};

inline constexpr int kMaxSequencesPerFrame = 48;
inline constexpr std::size_t kMaxFrameSize = kMaxSequencesPerFrame * kSequenceSize;
inline constexpr std::size_t kMinFrameSize = kSequences525 * kSequenceSize;

// The sizes of the standards: a 525/60 channel of 120000 bytes, a 625/50 one of 144000; the
// largest frame 1080i50's 576000.
static_assert(kSequences625 == kSequencesPerFrame);
static_assert(kDv25_625.frame_size() == kFrameSize && kDv25_625.video_blocks() == 1620);
static_assert(kDv25_525.frame_size() == 120000 && kDv25_525.video_blocks() == 1350);
static_assert(kDvcpro50_525.frame_size() == 240000 && kDvcpro50_625.frame_size() == 288000);
static_assert(kDvcproHd1080i60.frame_size() == 480000 && kDvcproHd1080i50.frame_size() == 576000);
static_assert(kDvcproHd720p60.frame_size() == 240000 && kDvcproHd720p50.frame_size() == 288000);
static_assert(kDvcproHd1080i50.video_blocks() == 6480);
static_assert(kDv25_625.frames_per_timecode() == 1 && kDv25_525.frames_per_timecode() == 1 &&
              kDvcproHd720p50.frames_per_timecode() == 2 &&
              kDvcproHd720p60.frames_per_timecode() == 2);
static_assert([] {
  for (const Format* f : kFormats) {
    if (f->total_sequences() > kMaxSequencesPerFrame || f->frame_size() < kMinFrameSize) {
      return false;
    }
    if (f->sequences != (f->system == DvSystem::k625_50 ? kSequences625 : kSequences525)) {
      return false;
    }
    if (f->sequences % 2 != 0) return false;  // halves of whole sequences
  }
  return kDvcproHd1080i50.total_sequences() == kMaxSequencesPerFrame;
}());

// Per DIF sequence of a frame of any format, in frame order (channel by channel); entries past
// the format's sequences stay 0.
using FrameSequenceCounts = std::array<std::uint32_t, kMaxSequencesPerFrame>;

// The format of the frame that starts at the start of `data`, or null when none does. The
// header block tells the format: its system flag (DSF, 525/60 or 625/50), its track
// application ID (APT: DV25 or DVCPRO25), and the first VAUX source pack (0x60) of the first
// channel its signal type (25 or 50 Mbit/s, 1080 or 720 lines; a frame whose first channel
// carries no source pack is taken as 25 Mbit/s). Then every block of every channel must carry
// the layout's IDs: its sequence number, section type and block number, and in a frame of two
// or four channels its channel's FSC bit (1 in odd channels) and, of four, FSP bit (0 in
// channels 2 and 3). A header whose system disagrees with its source pack's, or whose format
// disagrees with the blocks that follow, is not a frame. The frame must lie wholly inside
// `data`. Rejects foreign or misaligned data at its first block or two, as IsFrameStart does.
const Format* FrameFormatAt(Bytes data);
// The same, also telling whether the frame found has a damaged video block (whether
// CountVideoErrors(frame, format, ...) would return true) without a second pass over its
// blocks.
const Format* FrameFormatAt(Bytes data, bool& damaged);

// The format the header block and the first channel's first VAUX source pack of the frame at
// the start of `data` name (as FrameFormatAt reads them), or null when they disagree or name
// none of the table's; no block but those is read.
const Format* NamedFormat(Bytes data);

// The format of the frame whose first 144000 bytes the 625/50 frame test (IsFrameStart) took at
// the start of `data`: the DVCPRO50 or HD format its header and source pack name when all that
// format's channels follow within `data` (`damaged` then tells of all of them, as
// FrameFormatAt does), else the one channel's, DV25 or DVCPRO25 625/50 as its APT tells
// (`damaged` left as it is).
const Format& FormatOf625Frame(Bytes data, bool& damaged);
// The same with NamedFormat(data) read already.
const Format& FormatOf625Frame(Bytes data, const Format* named, bool& damaged);
// Whether the header block at `header` carries the channel bits of the first channel of a frame
// of `format`: where it does not, no frame of that format starts there, whatever follows.
bool StartsFirstChannel(const std::uint8_t* header, const Format& format);
// The channel of a frame of `format` that a block's channel bits (FSC, FSP) name; 0 in a
// frame of one channel.
int ChannelOf(const std::uint8_t* block, const Format& format);
// The one-channel format of `system` that a header's APT tells: DV25 for 0, else DVCPRO25.
const Format& OneChannelFormat(DvSystem system, std::uint8_t apt);

// The first offset o <= `last_offset` whose first two blocks could start a frame of any format
// (FrameFormatAt looks further only there), or kNoFrame; every offset must leave the smallest
// frame's bytes in `data`. Passes data without frames at about memchr's speed.
std::size_t FindFrameCandidate(Bytes data, std::size_t last_offset);

// The first offset o <= `last_offset` at which FrameFormatAt(data.subspan(o)) finds a frame,
// with its format in `format` (null when none), or kNoFrame: FrameFormatAt at each candidate
// of FindFrameCandidate in turn.
std::size_t FindFrameFormat(Bytes data, std::size_t last_offset, const Format*& format);
std::size_t FindFrameFormat(Bytes data, std::size_t last_offset, const Format*& format,
                            bool& damaged);

// The header block's track application ID: 0 for IEC 61834 frames, 1 for SMPTE 314M/370M.
constexpr std::uint8_t AptOf(const std::uint8_t* header) { return header[4] & 0x07; }
constexpr DvSystem SystemOf(const std::uint8_t* header) {
  return static_cast<DvSystem>(header[3] >> 7);
}

}  // namespace dv
