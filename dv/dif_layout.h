// The layout of one DV frame of the 625-line/50 Hz system as it lies in a raw DIF stream:
// twelve DIF sequences of 150 DIF blocks of 80 bytes, and the ID fields every block carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dv {

inline constexpr std::size_t kBlockSize = 80;
inline constexpr int kBlocksPerSequence = 150;
inline constexpr int kSequencesPerFrame = 12;
inline constexpr int kBlocksPerFrame = kBlocksPerSequence * kSequencesPerFrame;
inline constexpr std::size_t kSequenceSize = kBlockSize * kBlocksPerSequence;
inline constexpr std::size_t kFrameSize = kSequenceSize * kSequencesPerFrame;
static_assert(kSequenceSize == 12000);
static_assert(kFrameSize == 144000);
static_assert(kBlocksPerFrame == 1800);

// Within a sequence: one header block, two subcode, three VAUX, then nine runs of one audio
// block followed by fifteen video blocks.
inline constexpr int kFirstAudioVideoBlock = 6;
inline constexpr int kAudioVideoRun = 16;
inline constexpr int kAudioBlocksPerSequence = 9;
inline constexpr int kVideoBlocksPerRun = kAudioVideoRun - 1;
inline constexpr int kVideoBlocksPerSequence = kAudioBlocksPerSequence * kVideoBlocksPerRun;
inline constexpr int kVideoBlocksPerFrame = kVideoBlocksPerSequence * kSequencesPerFrame;
static_assert(kFirstAudioVideoBlock + kAudioBlocksPerSequence * kAudioVideoRun ==
              kBlocksPerSequence);
static_assert(kVideoBlocksPerSequence == 135);

// Section types (SCT, ID0 bits 7-5).
enum class Section : std::uint8_t { kHeader = 0, kSubcode = 1, kVaux = 2, kAudio = 3, kVideo = 4 };

// One accessor per examined bit field of a block that starts at `block`. The bits not named
// here (ID0 bits 4-0, ID1 bits 3-0 with the FSC flag, QNO) play no part anywhere.
constexpr std::uint8_t SectionOf(const std::uint8_t* block) { return block[0] >> 5; }
constexpr std::uint8_t SequenceOf(const std::uint8_t* block) { return block[1] >> 4; }
constexpr std::uint8_t BlockNumberOf(const std::uint8_t* block) { return block[2]; }
// Error status of a video block: byte 3, bits 7-4; 0 means free of errors.
constexpr std::uint8_t StaOf(const std::uint8_t* block) { return block[3] >> 4; }

struct BlockId {
  Section section;
  std::uint8_t number;  // DBN, counted per section type within the sequence
};

// What block `b` (0 ... 149) of every sequence must be.
constexpr BlockId ExpectedBlock(int b) {
  if (b == 0) return {Section::kHeader, 0};
  if (b < 3) return {Section::kSubcode, static_cast<std::uint8_t>(b - 1)};
  if (b < kFirstAudioVideoBlock) return {Section::kVaux, static_cast<std::uint8_t>(b - 3)};
  const int k = b - kFirstAudioVideoBlock;
  const int q = k / kAudioVideoRun;
  const int r = k % kAudioVideoRun;
  if (r == 0) return {Section::kAudio, static_cast<std::uint8_t>(q)};
  return {Section::kVideo, static_cast<std::uint8_t>(kVideoBlocksPerRun * q + r - 1)};
}
static_assert(ExpectedBlock(149).section == Section::kVideo && ExpectedBlock(149).number == 134);
static_assert(ExpectedBlock(134).section == Section::kAudio && ExpectedBlock(134).number == 8);

// Subcode blocks are read as twelve slots of 8 bytes from byte 3; slot 9 ends in the
// following block and slots 10 and 11 lie wholly in it.
inline constexpr int kSubcodeSlots = 12;
inline constexpr std::size_t kSlotSize = 8;
inline constexpr std::size_t kFirstSlotOffset = 3;
inline constexpr std::uint8_t kTimecodePack = 0x13;
static_assert(kFirstSlotOffset + 9 * kSlotSize + kSlotSize > kBlockSize);

}  // namespace dv
