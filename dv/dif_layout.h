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

// Where a block's ID fields lie: the section type in ID0 bits 7-5, the sequence number in ID1
// bits 7-4, the block number (DBN) in all of ID2. The bits not named here (ID0 bits 4-0, ID1
// bits 3-0 with the FSC flag, QNO) play no part anywhere. The vector pre-filters test these
// bytes under these masks at many offsets at once.
inline constexpr std::size_t kSectionByte = 0;
inline constexpr int kSectionShift = 5;
inline constexpr std::uint8_t kSectionMask = 0xE0;
inline constexpr std::size_t kSequenceByte = 1;
inline constexpr int kSequenceShift = 4;
inline constexpr std::uint8_t kSequenceMask = 0xF0;
inline constexpr std::size_t kBlockNumberByte = 2;
inline constexpr std::uint8_t kBlockNumberMask = 0xFF;
static_assert(kSectionMask == (0xFF << kSectionShift & 0xFF) &&
              kSequenceMask == (0xFF << kSequenceShift & 0xFF));
// A video block's error status (STA): byte 3, bits 7-4, so 16 values; 0 means free of errors.
inline constexpr std::size_t kStaByte = 3;
inline constexpr int kStaShift = 4;
inline constexpr int kStaValues = 1 << (8 - kStaShift);
static_assert(kStaValues == 16);

// One accessor per examined bit field of a block that starts at `block`.
// A damaged block may carry 5 to 7, which no section has: the enum's fixed underlying type holds
// them, so that they compare unequal to every section.
constexpr Section SectionOf(const std::uint8_t* block) {
  return static_cast<Section>(block[kSectionByte] >> kSectionShift);
}
constexpr std::uint8_t SequenceOf(const std::uint8_t* block) {
  return block[kSequenceByte] >> kSequenceShift;
}
constexpr std::uint8_t BlockNumberOf(const std::uint8_t* block) { return block[kBlockNumberByte]; }
constexpr std::uint8_t StaOf(const std::uint8_t* block) { return block[kStaByte] >> kStaShift; }

// ID0's bits for `section`, and ID1's for sequence `sequence`, as the masks above see them.
constexpr std::uint8_t SectionBits(Section section) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(section) << kSectionShift);
}
constexpr std::uint8_t SequenceBits(int sequence) {
  return static_cast<std::uint8_t>(sequence << kSequenceShift);
}
static_assert(SectionBits(Section::kHeader) == 0x00 && SectionBits(Section::kSubcode) == 0x20 &&
              SectionBits(Section::kVideo) == 0x80 && SequenceBits(11) == 0xB0);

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
static_assert([] {
  constexpr std::uint8_t video[1] = {0x9F}, unnamed[1] = {0xFF};
  return SectionOf(video) == Section::kVideo && static_cast<int>(SectionOf(unnamed)) == 7;
}());
static_assert(ExpectedBlock(149).section == Section::kVideo && ExpectedBlock(149).number == 134);
static_assert(ExpectedBlock(134).section == Section::kAudio && ExpectedBlock(134).number == 8);

// Where the non-video sections lie in every sequence.
inline constexpr int kFirstSubcodeBlock = 1;
inline constexpr int kSubcodeBlocksPerSequence = 2;
inline constexpr int kFirstVauxBlock = 3;
inline constexpr int kVauxBlocksPerSequence = 3;
static_assert(ExpectedBlock(kFirstSubcodeBlock).section == Section::kSubcode &&
              ExpectedBlock(kFirstVauxBlock - 1).section == Section::kSubcode);
static_assert(ExpectedBlock(kFirstVauxBlock).section == Section::kVaux &&
              kFirstVauxBlock + kVauxBlocksPerSequence == kFirstAudioVideoBlock);

// Subcode blocks are read as twelve slots of 8 bytes from byte 3; slot 9 ends in the
// following block and slots 10 and 11 lie wholly in it. Only slots 0-5 are the block's own
// sync blocks.
inline constexpr int kSubcodeSlots = 12;
inline constexpr int kSyncBlocksPerSubcodeBlock = 6;
inline constexpr std::size_t kSlotSize = 8;
inline constexpr std::size_t kFirstSlotOffset = 3;
static_assert(kFirstSlotOffset + 9 * kSlotSize + kSlotSize > kBlockSize);
static_assert(kFirstSlotOffset + kSyncBlocksPerSubcodeBlock * kSlotSize <= kBlockSize);

// A slot's ID0 carries the FR flag in its top bit (set in the first half of a frame's
// sequences); its ID1 the sync block's number in its low four bits.
constexpr bool SlotFrFlag(const std::uint8_t* slot) { return (slot[0] & 0x80) != 0; }
constexpr int SlotSyncBlockNumber(const std::uint8_t* slot) { return slot[1] & 0x0F; }

// A pack: a header byte (PC0) naming its kind, then four data bytes PC1 ... PC4. A sync block
// carries one after its ID0, ID1 and a parity byte; a VAUX block carries fifteen after its ID
// (its last two bytes are reserved); an audio block carries one AAUX pack before its samples.
inline constexpr std::size_t kPackSize = 5;
inline constexpr std::size_t kSlotPackOffset = 3;
static_assert(kSlotPackOffset + kPackSize == kSlotSize);
inline constexpr std::size_t kFirstVauxPackOffset = 3;
inline constexpr int kPacksPerVauxBlock = 15;
static_assert(kFirstVauxPackOffset + kPacksPerVauxBlock * kPackSize == kBlockSize - 2);
inline constexpr std::size_t kAauxPackOffset = 3;

// Pack headers.
inline constexpr std::uint8_t kTimecodePack = 0x13;
inline constexpr std::uint8_t kAudioSourcePack = 0x50;
inline constexpr std::uint8_t kRecDatePack = 0x62;
inline constexpr std::uint8_t kRecTimePack = 0x63;

// Two decimal digits of a pack byte: the units in bits 3-0, the tens in the bits above them
// that the field owns (`tens_mask` after the shift); the bits left over are flags.
struct BcdDigits {
  std::uint8_t tens;
  std::uint8_t units;
  constexpr unsigned Value() const { return tens * 10u + units; }
  // Both digits decimal and the number below `limit`.
  constexpr bool IsBelow(unsigned limit) const { return units <= 9 && Value() < limit; }
};
constexpr BcdDigits Bcd(std::uint8_t byte, std::uint8_t tens_mask) {
  return {static_cast<std::uint8_t>((byte >> 4) & tens_mask),
          static_cast<std::uint8_t>(byte & 0x0F)};
}

// One accessor per field of a pack that starts (at PC0) at `pack`. The timecode pack (0x13)
// and the recording time pack (0x63) share their layout.
constexpr BcdDigits PackFrames(const std::uint8_t* pack) { return Bcd(pack[1], 0x3); }
constexpr BcdDigits PackSeconds(const std::uint8_t* pack) { return Bcd(pack[2], 0x7); }
constexpr BcdDigits PackMinutes(const std::uint8_t* pack) { return Bcd(pack[3], 0x7); }
constexpr BcdDigits PackHours(const std::uint8_t* pack) { return Bcd(pack[4], 0x3); }
// Recording date pack (0x62); PC1 (time zone) and the week in PC3 are not read.
constexpr BcdDigits PackDay(const std::uint8_t* pack) { return Bcd(pack[2], 0x3); }
constexpr BcdDigits PackMonth(const std::uint8_t* pack) { return Bcd(pack[3], 0x1); }
constexpr BcdDigits PackYear(const std::uint8_t* pack) { return Bcd(pack[4], 0xF); }
// AAUX source pack (0x50): QU, how the samples are quantised, in PC4 bits 2-0.
constexpr std::uint8_t PackQuantization(const std::uint8_t* pack) { return pack[4] & 0x07; }
inline constexpr std::uint8_t kQuantization16Bit = 0;  // linear, 36 samples a block
inline constexpr std::uint8_t kQuantization12Bit = 1;  // nonlinear, 48 samples a block
static_assert([] {
  // 12:34:56:07 with every flag bit set; 14 December (20)24 with the week set.
  constexpr std::uint8_t tc[5] = {kTimecodePack, 0xC7, 0xD6, 0xB4, 0xD2};
  constexpr std::uint8_t date[5] = {kRecDatePack, 0xFF, 0xD4, 0xF2, 0x24};
  return PackHours(tc).Value() == 12 && PackMinutes(tc).Value() == 34 &&
         PackSeconds(tc).Value() == 56 && PackFrames(tc).Value() == 7 &&
         PackDay(date).Value() == 14 && PackMonth(date).Value() == 12 &&
         PackYear(date).Value() == 24;
}());

// An audio block: its ID, its AAUX pack, then 72 bytes of samples: 36 big-endian 16-bit
// samples, or 48 12-bit samples packed in 24 groups of three bytes, the first two bytes holding
// the high eight bits of the two samples and the third their low four bits, the first
// sample's on top. Each half of a frame's sequences (0-5, 6-11) is one audio channel, with
// AAUX packs of its own.
inline constexpr std::size_t kAudioDataOffset = kAauxPackOffset + kPackSize;
inline constexpr std::size_t kAudioDataSize = kBlockSize - kAudioDataOffset;
inline constexpr int kAudioChannelsPerFrame = 2;
inline constexpr int kSequencesPerAudioChannel = kSequencesPerFrame / kAudioChannelsPerFrame;
static_assert(kAudioDataSize == 72 && kAudioDataSize % 2 == 0 && kAudioDataSize % 3 == 0);
// What a recorder writes in place of a sample it lost.
inline constexpr std::uint16_t kAudioError16Bit = 0x8000;
inline constexpr std::uint16_t kAudioError12Bit = 0x800;

}  // namespace dv
