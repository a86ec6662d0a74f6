// The pieces of a frame of several channels joined, and the steps' finds told once each
// (finds_teller.h).
#include "scan/finds_teller.h"

#include <cstddef>

namespace check::scan {

// Each channel starts out counted as wholly damaged and lost, so a channel whose piece never comes
// needs no further step.
void PieceJoiner::Begin(const ScannedFrame& piece, const dv::FormatFrameInfo* info) {
  const dv::Format& format = *piece.format;
  active_ = true;
  frame_ = piece;
  frame_.piece = -1;
  frame_.laid_out = true;
  const std::uint32_t all = ChannelBlocks(format) * static_cast<std::uint32_t>(format.channels);
  frame_.count = {};
  frame_.count.video_blocks = all;
  frame_.count.damaged_blocks = all;
  frame_.count.lost_blocks = all;
  has_info_ = info != nullptr;
  if (has_info_) {
    info_ = *info;
    info_.format = &format;
    info_.damaged_video = {};
    info_.damaged_audio = {};
    for (int s = 0; s < format.total_sequences(); ++s) {
      info_.damaged_video[static_cast<std::size_t>(s)] = dv::kVideoBlocksPerSequence;
      info_.damaged_audio[static_cast<std::size_t>(s)] = dv::kAudioBlocksPerSequence;
    }
  }
  // Comes last, since Add takes one lost channel off the totals set above.
  Add(piece, info);
}

void PieceJoiner::Add(const ScannedFrame& piece, const dv::FormatFrameInfo* info) {
  const std::uint32_t lost = ChannelBlocks(*frame_.format);
  dv::VideoErrorCount& count = frame_.count;
  // Swaps one channel's assumed loss for the piece's real count. With two channels of N blocks,
  // the total starts at 2N, and a first piece with 5 damaged blocks leaves N + 5.
  count.damaged_blocks = count.damaged_blocks - lost + piece.count.damaged_blocks;
  count.lost_blocks = count.lost_blocks - lost + piece.count.lost_blocks;
  for (std::size_t i = 0; i < count.sta.size(); ++i) count.sta[i] += piece.count.sta[i];
  last_channel_ = piece.piece;
  // Continues compares the next piece's start with this end, so a channel missing in between adds
  // no bytes.
  frame_.size = piece.end() - frame_.start;
  if (has_info_ && info != nullptr) {
    const int sequences = frame_.format->sequences;
    for (int s = 0; s < sequences; ++s) {
      // A piece's analysis numbers its sequences from 0: with 12 to a channel, piece 1 fills 12 to
      // 23.
      const auto to = static_cast<std::size_t>(piece.piece * sequences + s);
      info_.damaged_video[to] = info->damaged_video[static_cast<std::size_t>(s)];
      info_.damaged_audio[to] = info->damaged_audio[static_cast<std::size_t>(s)];
    }
    info_.video = count;
  }
}

void FindsTeller::Tell(const ScannedFrame& frame, const dv::FormatFrameInfo* info) {
  // Drops a frame that overlaps one already taken, pieces in hand included; one starting exactly
  // at that end passes.
  if (frame.start < any_end_) return;
  if (frame.piece >= 0 && joiner_.Continues(frame)) {
    joiner_.Add(frame, info);
  } else {
    // The frame in hand lies earlier in the file, so it is told first.
    Finish();
    if (frame.piece < 0) {
      sink_.AnyFormat(frame, info);
    } else {
      joiner_.Begin(frame, info);
    }
  }
  any_end_ = frame.end();
  // The last channel completes a frame even when earlier ones are missing, as no later piece could
  // continue it.
  if (joiner_.active() && joiner_.Complete()) Finish();
}

void FindsTeller::TellStep(StepFinds& finds, const LoopFrames& loop) {
  for (const UncheckedFrame& other : finds.unchecked) Tell(other);
  for (std::size_t i = 0; i < finds.any.size(); ++i) TellAny(finds, i);
  finds.clear();
  for (int i = 0; i < loop.count; ++i) sink_.Frame(loop.frames[static_cast<std::size_t>(i)]);
}

void FindsTeller::Finish() {
  if (!joiner_.active()) return;
  // Told from where it was joined: the joiner takes no piece before the next Begin.
  joiner_.Reset();
  sink_.AnyFormat(joiner_.frame(), joiner_.info());
}

}  // namespace check::scan
