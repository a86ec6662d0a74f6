// A channel read block by block at the places the layout gives its blocks.
#include "dv/damaged_frame.h"

#include <algorithm>
#include <cstring>

#include "dv/block_word.h"

namespace dv {
namespace {

using block_word::ExpectedWord;
using block_word::kIdMask;
using block_word::WordAt;

constexpr int kBlocks525 = kSequences525 * kBlocksPerSequence;
constexpr int kBlocks625 = kSequences625 * kBlocksPerSequence;

// Whether the block at `block` carries the IDs of block `b` of sequence `s`.
bool InPlace(const std::uint8_t* block, int s, int b) {
  return ((WordAt(block) ^ ExpectedWord(s, b)) & kIdMask) == 0;
}

// The header block's system flag (DSF, byte 3 bit 7) and APT (byte 4 bits 2-0).
constexpr std::size_t kDsfByte = 3;
constexpr std::size_t kAptByte = 4;

// Block `b` of sequence `s` as one that could not be read: the layout's IDs and no content.
void WriteLostBlock(std::uint8_t* block, int s, int b, DvSystem system, std::uint8_t apt) {
  const BlockId id = ExpectedBlock(b);
  std::memset(block, 0xFF, kBlockSize);
  block[kSectionByte] = static_cast<std::uint8_t>(SectionBits(id.section) | 0x1F);
  // The low bits a one-channel recorder writes: FSC 0, the reserved bits set.
  block[kSequenceByte] = static_cast<std::uint8_t>(SequenceBits(s) | 0x07);
  block[kBlockNumberByte] = id.number;
  switch (id.section) {
    case Section::kHeader:
      block[kDsfByte] = static_cast<std::uint8_t>(static_cast<unsigned>(system) << 7 | 0x3F);
      block[kAptByte] = static_cast<std::uint8_t>(0xF8 | (apt & 0x07));
      break;
    case Section::kVideo:
      block[kStaByte] = static_cast<std::uint8_t>(kLostBlockSta << kStaShift | 0x0F);
      break;
    case Section::kAudio:
      // 0x8000 in every 16-bit sample; in 12-bit sound every other group holds 0x800.
      for (std::size_t i = kAudioDataOffset; i + 1 < kBlockSize; i += 2) {
        block[i] = 0x80;
        block[i + 1] = 0x00;
      }
      break;
    default:
      break;
  }
}

// A header at its place naming `system`, or else `first` (the first at its place, or null).
const std::uint8_t* HeaderOf(Bytes data, DvSystem system, const std::uint8_t* first) {
  if (first == nullptr || SystemOf(first) == system) return first;
  const int whole = static_cast<int>(data.size() / kBlockSize);
  const int sequences = system == DvSystem::k625_50 ? kSequences625 : kSequences525;
  for (int s = 0; s < sequences && s * kBlocksPerSequence < whole; ++s) {
    const std::uint8_t* block = data.data() + static_cast<std::size_t>(s) * kSequenceSize;
    if (InPlace(block, s, 0) && SystemOf(block) == system) return block;
  }
  return first;
}

// The blocks at their places of the two systems' channels at the start of `data`, and the votes
// of the header blocks at their places; stops once too many failed for either system.
struct InPlaceCounts {
  int in_place_525 = 0, in_place_625 = 0;
  int votes_525 = 0, votes_625 = 0;
  const std::uint8_t* header = nullptr;  // the first header block at its place
  bool either = false;  // whether half of either system's blocks are at their places
};

InPlaceCounts CountInPlace(Bytes data) {
  InPlaceCounts counts;
  const int whole = static_cast<int>(std::min<std::size_t>(data.size() / kBlockSize, kBlocks625));
  // Blocks failed among the first 525/60 channel's, and among all 625/50 ones: past half of
  // either, that system's channel is not laid out here.
  int failed_525 = 0, failed_625 = 0;
  for (int i = 0; i < kBlocks625; ++i) {
    const int s = i / kBlocksPerSequence;
    const int b = i % kBlocksPerSequence;
    const std::uint8_t* block = data.data() + static_cast<std::size_t>(i) * kBlockSize;
    if (i < whole && InPlace(block, s, b)) {
      ++counts.in_place_625;
      if (i < kBlocks525) ++counts.in_place_525;
      if (b == 0) {
        (SystemOf(block) == DvSystem::k625_50 ? counts.votes_625 : counts.votes_525) += 1;
        if (counts.header == nullptr) counts.header = block;
      }
    } else {
      ++failed_625;
      if (i < kBlocks525) ++failed_525;
    }
    if (2 * failed_625 > kBlocks625 && 2 * failed_525 > kBlocks525) return counts;
  }
  counts.either = 2 * counts.in_place_625 >= kBlocks625 || 2 * counts.in_place_525 >= kBlocks525;
  return counts;
}

}  // namespace

bool FindLaidOutChannel(Bytes data, LaidOutChannel& channel) {
  const InPlaceCounts counts = CountInPlace(data);
  if (!counts.either) return false;
  channel.system = counts.votes_525 > counts.votes_625 ? DvSystem::k525_60 : DvSystem::k625_50;
  channel.sequences = channel.system == DvSystem::k625_50 ? kSequences625 : kSequences525;
  channel.blocks_in_place =
      channel.system == DvSystem::k625_50 ? counts.in_place_625 : counts.in_place_525;
  channel.header = HeaderOf(data, channel.system, counts.header);
  return 2 * channel.blocks_in_place >= channel.sequences * kBlocksPerSequence;
}

bool CouldBeLaidOut(Bytes data) { return CountInPlace(data).either; }

void ReadLaidOutChannel(Bytes data, DvSystem system, LaidOutChannel& channel) {
  channel.system = system;
  channel.sequences = system == DvSystem::k625_50 ? kSequences625 : kSequences525;
  const int whole = static_cast<int>(data.size() / kBlockSize);
  channel.blocks_in_place = 0;
  const std::uint8_t* header = nullptr;
  for (int i = 0; i < std::min(whole, channel.sequences * kBlocksPerSequence); ++i) {
    const int s = i / kBlocksPerSequence;
    const int b = i % kBlocksPerSequence;
    const std::uint8_t* block = data.data() + static_cast<std::size_t>(i) * kBlockSize;
    if (!InPlace(block, s, b)) continue;
    ++channel.blocks_in_place;
    if (b == 0 && header == nullptr) header = block;
  }
  channel.header = HeaderOf(data, system, header);
}

std::uint32_t RebuildChannel(Bytes data, const LaidOutChannel& channel,
                             std::span<std::uint8_t> out) {
  const std::uint8_t apt = channel.header != nullptr ? AptOf(channel.header) : 0;
  const int whole = static_cast<int>(data.size() / kBlockSize);
  std::uint32_t lost = 0;
  for (int s = 0; s < channel.sequences; ++s) {
    for (int b = 0; b < kBlocksPerSequence; ++b) {
      const int i = s * kBlocksPerSequence + b;
      std::uint8_t* to = out.data() + static_cast<std::size_t>(i) * kBlockSize;
      const std::uint8_t* from = data.data() + static_cast<std::size_t>(i) * kBlockSize;
      if (i < whole && InPlace(from, s, b)) {
        std::memcpy(to, from, kBlockSize);
        continue;
      }
      WriteLostBlock(to, s, b, channel.system, apt);
      lost += ExpectedBlock(b).section == Section::kVideo;
    }
  }
  return lost;
}

void TakeLostBlocks(VideoErrorCount& count, std::uint32_t lost_blocks) {
  // The rebuilt blocks carry kLostBlockSta: they leave that count, staying damaged.
  count.sta[kLostBlockSta] -= std::min(count.sta[kLostBlockSta], lost_blocks);
  count.lost_blocks = lost_blocks;
}

}  // namespace dv
