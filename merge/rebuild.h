// Rebuilding one tape frame from its copies in several captures, block by block.
#pragma once

#include <cstdint>
#include <span>

#include "dv/format.h"
#include "dv/frame_analysis.h"

namespace merge {

struct RebuildResult {
  int base = 0;  // the copy the frame was started from
  // Blocks taken from another copy than the base.
  std::uint32_t replaced_blocks = 0;
  // Damage left: video blocks whose STA is not 0, audio blocks with error-code samples.
  std::uint32_t damaged_video = 0;
  std::uint32_t damaged_audio = 0;
  bool damaged() const { return damaged_video != 0 || damaged_audio != 0; }
};

// Blocks of one copy put into the rebuilt frame in place of the base's.
struct ReplacedBlocks {
  std::uint32_t video = 0;
  std::uint32_t audio = 0;
};

// Rebuilds into `out` (format.frame_size() bytes) the frame whose copies, whole recognised frames
// all of `format`, are `copies`, in command-line order; every DIF sequence of every channel is
// rebuilt alike. The base is the copy with the fewest damaged blocks (video
// and audio), the earlier on a tie; its header, subcode and VAUX blocks are kept. Each video
// block whose STA is not 0 is replaced by the block at the same place of the first copy where
// its STA is 0; each audio block holding an error-code sample by the block at the same place
// of the first copy where it holds none. `blocks_used[k]` grows by the blocks of `out` taken
// from copy k; `replaced[k]`, when given (one per copy), by the blocks copy k gave in place of
// the base's, by section.
RebuildResult RebuildFrame(const dv::Format& format, std::span<const dv::Bytes> copies,
                           std::span<std::uint8_t> out, std::span<std::uint64_t> blocks_used,
                           std::span<ReplacedBlocks> replaced = {});

}  // namespace merge
