// Block-by-block rebuilding of a frame from its copies.
#include "merge/rebuild.h"

#include <array>
#include <cstring>
#include <vector>

#include "dv/frame_info.h"

namespace merge {
namespace {

using Quantizations = std::array<std::uint8_t, dv::kAudioChannelsPerFrame>;

std::uint32_t DamagedBlocks(dv::Bytes frame) {
  dv::VideoErrorCount video;
  dv::CountVideoErrors(frame, video);
  dv::SequenceCounts audio;
  dv::CountAudioErrors(frame, audio);
  std::uint32_t count = video.damaged_blocks;
  for (const std::uint32_t n : audio) count += n;
  return count;
}

std::size_t BlockOffset(int sequence, int block) {
  return static_cast<std::size_t>(sequence * dv::kBlocksPerSequence + block) * dv::kBlockSize;
}

// Whether the block at `offset` of `frame` is damaged: a video block with STA not 0, an audio
// block with an error-code sample. Other blocks carry no error status.
bool Damaged(dv::Bytes frame, int sequence, int block, const Quantizations& quantization) {
  const dv::BlockId id = dv::ExpectedBlock(block);
  if (id.section == dv::Section::kVideo) {
    return dv::StaOf(frame.data() + BlockOffset(sequence, block)) != 0;
  }
  if (id.section == dv::Section::kAudio) {
    return dv::AudioBlockHasError(frame, sequence, id.number,
                                  quantization[sequence / dv::kSequencesPerAudioChannel]);
  }
  return false;
}

}  // namespace

RebuildResult RebuildFrame(std::span<const dv::Bytes> copies, std::span<std::uint8_t> out,
                           std::span<std::uint64_t> blocks_used) {
  RebuildResult result;
  std::vector<Quantizations> quantization(copies.size());
  std::uint32_t fewest = UINT32_MAX;
  for (std::size_t k = 0; k < copies.size(); ++k) {
    for (int c = 0; c < dv::kAudioChannelsPerFrame; ++c) {
      quantization[k][c] = dv::AudioQuantization(copies[k], c);
    }
    // Only a copy with damage needs the others counted.
    const std::uint32_t damaged = DamagedBlocks(copies[k]);
    if (damaged < fewest) {
      fewest = damaged;
      result.base = static_cast<int>(k);
    }
    if (damaged == 0) break;
  }
  const dv::Bytes base = copies[static_cast<std::size_t>(result.base)];
  std::memcpy(out.data(), base.data(), dv::kFrameSize);
  for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
    for (int b = 0; b < dv::kBlocksPerSequence; ++b) {
      if (!Damaged(base, s, b, quantization[static_cast<std::size_t>(result.base)])) continue;
      bool replaced = false;
      for (std::size_t k = 0; k < copies.size() && !replaced; ++k) {
        if (static_cast<int>(k) == result.base || Damaged(copies[k], s, b, quantization[k])) {
          continue;
        }
        std::memcpy(out.data() + BlockOffset(s, b), copies[k].data() + BlockOffset(s, b),
                    dv::kBlockSize);
        ++blocks_used[k];
        ++result.replaced_blocks;
        replaced = true;
      }
      if (replaced) continue;
      if (dv::ExpectedBlock(b).section == dv::Section::kVideo) {
        ++result.damaged_video;
      } else {
        ++result.damaged_audio;
      }
    }
  }
  blocks_used[static_cast<std::size_t>(result.base)] +=
      dv::kBlocksPerFrame - result.replaced_blocks;
  return result;
}

}  // namespace merge
