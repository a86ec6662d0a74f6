// The pieces of a frame of several channels joined, and the steps' finds told once each
// (finds_teller.h).
#include "scan/finds_teller.h"

#include <cstddef>

namespace check::scan {

void PieceJoiner::Begin(const FormatFrame& piece) {
  const dv::Format& format = *piece.format;
  frame_ = piece;
  frame_.piece = -1;
  frame_.laid_out = true;
  const std::uint32_t all = ChannelBlocks(format) * static_cast<std::uint32_t>(format.channels);
  frame_.count = {};
  frame_.count.video_blocks = all;
  frame_.count.damaged_blocks = all;
  frame_.count.lost_blocks = all;
  if (frame_.info.format != nullptr) {
    frame_.info.format = &format;
    frame_.info.damaged_video = {};
    frame_.info.damaged_audio = {};
    for (int s = 0; s < format.total_sequences(); ++s) {
      frame_.info.damaged_video[static_cast<std::size_t>(s)] = dv::kVideoBlocksPerSequence;
      frame_.info.damaged_audio[static_cast<std::size_t>(s)] = dv::kAudioBlocksPerSequence;
    }
  }
  Add(piece);
}

void PieceJoiner::Add(const FormatFrame& piece) {
  const std::uint32_t lost = ChannelBlocks(*frame_.format);
  dv::VideoErrorCount& count = frame_.count;
  count.damaged_blocks = count.damaged_blocks - lost + piece.count.damaged_blocks;
  count.lost_blocks = count.lost_blocks - lost + piece.count.lost_blocks;
  for (std::size_t i = 0; i < count.sta.size(); ++i) count.sta[i] += piece.count.sta[i];
  last_channel_ = piece.piece;
  frame_.size = piece.end() - frame_.start;
  if (frame_.info.format != nullptr && piece.info.format != nullptr) {
    const int sequences = frame_.format->sequences;
    for (int s = 0; s < sequences; ++s) {
      const auto to = static_cast<std::size_t>(piece.piece * sequences + s);
      frame_.info.damaged_video[to] = piece.info.damaged_video[static_cast<std::size_t>(s)];
      frame_.info.damaged_audio[to] = piece.info.damaged_audio[static_cast<std::size_t>(s)];
    }
    frame_.info.video = count;
  }
}

void FindsTeller::Tell(const FormatFrame& frame) {
  if (frame.start < any_end_) return;
  if (frame.piece >= 0 && joiner_.Continues(frame)) {
    joiner_.Add(frame);
  } else {
    Finish();
    if (frame.piece < 0) {
      sink_.AnyFormat(frame);
    } else {
      joiner_.Begin(frame);
    }
  }
  any_end_ = frame.end();
  if (joiner_.active() && joiner_.Complete()) Finish();
}

void FindsTeller::TellStep(StepFinds& finds, const LoopFrames& loop) {
  for (const UncheckedFrame& other : finds.unchecked) Tell(other);
  for (const FormatFrame& any : finds.any) Tell(any);
  finds.clear();
  for (int i = 0; i < loop.count; ++i) sink_.Frame(loop.frames[static_cast<std::size_t>(i)]);
}

void FindsTeller::Finish() {
  if (!joiner_.active()) return;
  const FormatFrame frame = joiner_.frame();
  joiner_.Reset();
  sink_.AnyFormat(frame);
}

}  // namespace check::scan
