// Synthetic DV streams for the tests: well-formed 625/50 frames built in code, then damaged,
// stamped with a timecode or wrapped in junk.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dv/dif_layout.h"

namespace testing_dv {

using Bytes = std::vector<std::uint8_t>;

// A clean frame: every block carries the layout's IDs, the unexamined ID bits set to `noise`
// (bits 4-0 of ID0, bits 3-0 of ID1), every other byte 0xFF except STA, which is 0.
Bytes MakeFrame(std::uint8_t noise = 0x07);

// Byte offset in a frame of block `b` of sequence `s`.
constexpr std::size_t BlockOffset(int s, int b) {
  return (s * dv::kBlocksPerSequence + b) * dv::kBlockSize;
}

// Byte offset in a frame of its n-th video block (0 ... 1619), in frame order.
std::size_t VideoBlockOffset(int n);

// Sets the STA nibble of the video block at `block_offset` of `frame` (QNO kept).
void SetSta(Bytes& frame, std::size_t block_offset, int sta);

// Writes a timecode pack (PC0 0x13, then pc1 ... pc4) into slot `slot` of the subcode block at
// `block_offset`, with FR flag `fr` and sync block number `syb`.
void PutTimecodePack(Bytes& frame, std::size_t block_offset, int slot,
                     std::array<std::uint8_t, 4> pc, bool fr = true, int syb = -1);

// Byte offsets in a frame of the pack (its PC0) at position `k` (0 ... 14) of VAUX block `v`
// (0 ... 2) of sequence `s`, and of the pack in sync block `j` (0 ... 5) of subcode block `c`
// (0 or 1) of sequence `s`.
constexpr std::size_t VauxPackOffset(int s, int v, int k) {
  return BlockOffset(s, dv::kFirstVauxBlock + v) + dv::kFirstVauxPackOffset + k * dv::kPackSize;
}
constexpr std::size_t SubcodePackOffset(int s, int c, int j) {
  return BlockOffset(s, dv::kFirstSubcodeBlock + c) + dv::kFirstSlotOffset + j * dv::kSlotSize +
         dv::kSlotPackOffset;
}

// Byte offset in a frame of audio block `q` (0 ... 8) of sequence `s`.
constexpr std::size_t AudioBlockOffset(int s, int q) {
  return BlockOffset(s, dv::kFirstAudioVideoBlock + q * dv::kAudioVideoRun);
}

using Pack = std::array<std::uint8_t, dv::kPackSize>;
// Writes a 5-byte pack at byte `at` of `frame`.
void PutPack(Bytes& frame, std::size_t at, Pack pack);

// Rewrites every pack with header pack[0] in the frame's VAUX, AAUX and subcode.
void Restamp(Bytes& frame, const Pack& pack);

// Sets sample `i` of the audio block at `block_offset`: a 16-bit one (0 ... 35), or a 12-bit
// one (0 ... 47) with the other sample of its group of three bytes kept.
void SetSample16(Bytes& frame, std::size_t block_offset, int i, std::uint16_t value);
void SetSample12(Bytes& frame, std::size_t block_offset, int i, std::uint16_t value);

// `count` clean frames back to back.
Bytes Frames(int count);

// Deterministic junk that holds no frame start.
Bytes Junk(std::size_t size, std::uint32_t seed = 1);

// Writes at `at` the ID bytes block `block` (0 ... 1799) of a frame carries, the unexamined
// bits 0, leaving the block's other bytes as they are.
void PutBlockId(Bytes& data, std::size_t at, int block);

// Crafted data that holds no frame start yet passes the frame test's first `depth` blocks
// (1 ... 1799) at many offsets: the 80-byte rows carry ID bytes at their offsets 0, 3, ... 75,
// and the IDs at one offset of a row are those of blocks 0 ... depth - 1 in turn, row by row.
// Aligned, all 26 lanes start a frame in the same row; staggered, each lane starts in rows of
// its own. Rows of depth 2 aligned: one offset in six passes two blocks and fails at block 2.
Bytes NearFrames(std::size_t size, int depth, bool staggered);

Bytes Concat(std::initializer_list<Bytes> parts);

// Reads a committed sample from tests/data.
Bytes ReadSample(const std::string& name);
std::string SamplePath(const std::string& name);

}  // namespace testing_dv
