// Block-by-block rebuilding of a frame from its copies.
#include "merge/rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dv/format_info.h"

namespace merge {
namespace {

// The quantisation of each half of a frame's sequences (an audio block set).
constexpr int kMaxAudioHalves = [] {
  // Found at compile time over the format table, so one fixed-size array serves a copy of
  // whichever format.
  int most = 0;
  for (const dv::Format* format : dv::kFormats) most = std::max(most, format->audio_halves());
  return most;
}();
using Quantizations = std::array<std::uint8_t, kMaxAudioHalves>;

// The measure RebuildFrame picks its base by: the damaged video blocks plus the damaged audio
// blocks summed over the sequences.
std::uint32_t DamagedBlocks(dv::Bytes frame, const dv::Format& format) {
  dv::VideoErrorCount video;
  dv::CountVideoErrors(frame, format, video);
  dv::FrameSequenceCounts audio;
  dv::CountAudioErrors(frame, format, audio);
  std::uint32_t count = video.damaged_blocks;
  for (const std::uint32_t n : audio) count += n;
  return count;
}

// Sequences lie one after another without gaps: with 150 blocks of 80 bytes, sequence 2, block 5
// starts at (2 * 150 + 5) * 80 = 24400.
std::size_t BlockOffset(int sequence, int block) {
  return static_cast<std::size_t>(sequence * dv::kBlocksPerSequence + block) * dv::kBlockSize;
}

// Whether block `block` of sequence `sequence` (of all the frame's) is damaged: a video block
// with STA not 0, an audio block with an error-code sample. Other blocks carry no error status.
bool Damaged(dv::Bytes frame, const dv::Format& format, int sequence, int block,
             const Quantizations& quantization) {
  const std::uint8_t* bytes = frame.data() + BlockOffset(sequence, block);
  switch (dv::ExpectedBlock(block).section) {
    case dv::Section::kVideo:
      return dv::StaOf(bytes) != 0;
    case dv::Section::kAudio:
      // What counts as an error code depends on the sample width, so the half's own quantisation
      // is needed: with 5 sequences a half, sequence 7 reads entry 1.
      return dv::HasAudioErrorCode(bytes + dv::kAudioDataOffset,
                                   quantization[sequence / format.sequences_per_half()]);
    default:
      return false;
  }
}

}  // namespace

// Needs at least one copy and an entry of `blocks_used` for each, as neither is checked here.
RebuildResult RebuildFrame(const dv::Format& format, std::span<const dv::Bytes> copies,
                           std::span<std::uint8_t> out, std::span<std::uint64_t> blocks_used,
                           std::span<ReplacedBlocks> replaced) {
  RebuildResult result;
  std::vector<Quantizations> quantization(copies.size());
  std::uint32_t fewest = UINT32_MAX;
  for (std::size_t k = 0; k < copies.size(); ++k) {
    for (int h = 0; h < format.audio_halves(); ++h) {
      quantization[k][static_cast<std::size_t>(h)] = dv::AudioQuantization(copies[k], format, h);
    }
    // Only a copy with damage needs the others counted.
    const std::uint32_t damaged = DamagedBlocks(copies[k], format);
    // Strictly fewer, so counts of 4, 2, 2 give copy 1 and not copy 2.
    if (damaged < fewest) {
      fewest = damaged;
      result.base = static_cast<int>(k);
    }
    // Later copies keep a zero quantisation, which goes unread: a base without damage sends no
    // block to the search below. This holds while DamagedBlocks and Damaged agree on what is
    // damaged.
    if (damaged == 0) break;
  }
  const dv::Bytes base = copies[static_cast<std::size_t>(result.base)];
  std::memcpy(out.data(), base.data(), format.frame_size());
  for (int s = 0; s < format.total_sequences(); ++s) {
    for (int b = 0; b < dv::kBlocksPerSequence; ++b) {
      if (!Damaged(base, format, s, b, quantization[static_cast<std::size_t>(result.base)])) {
        continue;
      }
      const bool video = dv::ExpectedBlock(b).section == dv::Section::kVideo;
      bool taken = false;
      for (std::size_t k = 0; k < copies.size() && !taken; ++k) {
        if (static_cast<int>(k) == result.base ||
            Damaged(copies[k], format, s, b, quantization[k])) {
          continue;
        }
        std::memcpy(out.data() + BlockOffset(s, b), copies[k].data() + BlockOffset(s, b),
                    dv::kBlockSize);
        ++blocks_used[k];
        ++result.replaced_blocks;
        if (!replaced.empty()) ++(video ? replaced[k].video : replaced[k].audio);
        taken = true;
      }
      // The base's damaged block stays in `out` and is counted as damage left.
      if (!taken) ++(video ? result.damaged_video : result.damaged_audio);
    }
  }
  // The base is credited with its damaged blocks too, so the counts of all copies together grow by
  // exactly one frame's blocks: of 1500 with 20 replaced, the base gets 1480.
  blocks_used[static_cast<std::size_t>(result.base)] +=
      static_cast<std::uint64_t>(format.blocks()) - result.replaced_blocks;
  return result;
}

}  // namespace merge
