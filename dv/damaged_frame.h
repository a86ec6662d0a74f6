// Frames the file holds that no longer pass a frame test: blocks lost to a hole a recovery tool
// filled, block IDs a deck misread, a frame cut short by a capture that dropped bytes. Such a
// frame is still laid out as a frame (most of its blocks carry, at their places, the IDs the
// layout gives them), and is read as one: each block at its place as it is, each other block
// lost. Nothing here allocates; a rebuilt channel goes into the caller's bytes.
#pragma once

#include <cstdint>
#include <span>

#include "dv/dif_layout.h"
#include "dv/format.h"
#include "dv/frame_analysis.h"

namespace dv {

// The error status a rebuilt channel gives each video block that could not be read, so that
// every reader of STA counts it damaged; the count of such blocks is kept apart
// (VideoErrorCount::lost_blocks), so that STA counts stay those of the tape.
inline constexpr std::uint8_t kLostBlockSta = 0xF;

// A channel laid out at the start of some bytes.
struct LaidOutChannel {
  DvSystem system = DvSystem::k625_50;  // as its readable header blocks' system flags tell
  int sequences = 0;                    // 10 or 12, as the system has
  int blocks_in_place = 0;              // of its sequences × 150 blocks
  // A header block at its place, for the system flag, the APT and the channel bits; null when
  // every header block is lost.
  const std::uint8_t* header = nullptr;
};

// Whether at least half of the blocks of one DIF channel lie at their places (section type,
// sequence number and block number as the layout gives them) from the start of `data`; the
// channel's system is the one most of its header blocks at their places name (625/50 when none
// is readable). Blocks past the end of `data` are not at their places. Random data is never
// taken: half of the blocks' 24 ID bits each must match. Gives up once too many blocks failed
// for either system, so that data without frames costs at most about 900 block tests.
bool FindLaidOutChannel(Bytes data, LaidOutChannel& channel);

// Whether half of the blocks of a channel of either system lie at their places from the start
// of `data`, whatever its header blocks name: what FindLaidOutChannel could take in any of the
// first bytes of `data`.
bool CouldBeLaidOut(Bytes data);

// The channel of `system` laid out at the start of `data`, as FindLaidOutChannel found it in
// bytes that began there: its blocks at their places counted and a header block at its place
// (one naming `system` first) taken, for RebuildChannel. No vote: fewer bytes than the search
// had may hold fewer headers.
void ReadLaidOutChannel(Bytes data, DvSystem system, LaidOutChannel& channel);

// Writes into `out` (channel.sequences × 12000 bytes) the channel laid out at the start of
// `data`: each block at its place as it is, every other block rebuilt with the layout's IDs and
// no content: a video block STA kLostBlockSta, an audio block error-code samples, the rest 0xFF
// (no packs); a lost header block names `channel.system` and the APT of `channel.header`.
// Returns how many of its video blocks were lost.
std::uint32_t RebuildChannel(Bytes data, const LaidOutChannel& channel,
                             std::span<std::uint8_t> out);

// A count over a rebuilt frame as the reports take it: the lost video blocks damaged, but in no
// STA count.
void TakeLostBlocks(VideoErrorCount& count, std::uint32_t lost_blocks);

}  // namespace dv
