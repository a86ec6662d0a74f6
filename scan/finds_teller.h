// What the steps found, told to the sink in file order, each frame of another format
// once: the steps of the threads and of the calling thread overlap, and the loop takes each
// channel of a DVCPRO50 or HD frame as a frame of its own, while the sink is to get every frame
// of every format once, a frame of several channels as one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dv/format.h"
#include "dv/format_info.h"
#include "scan/frame_scan.h"
#include "scan/step.h"

namespace check::scan {

// A frame of several channels put together from its pieces (ScannedFrame::piece) in file order:
// each piece's counts in its channel's place, every channel not found lost whole; its detailed
// analysis the same way, when the pieces come with theirs.
class PieceJoiner {
 public:
  bool active() const { return active_; }
  const ScannedFrame& frame() const { return frame_; }
  // Null when the pieces came without their detailed analysis.
  const dv::FormatFrameInfo* info() const { return has_info_ ? &info_ : nullptr; }
  // No frame in hand; the one that was stays readable until the next Begin.
  void Reset() { active_ = false; }

  // Whether `piece` goes on the frame in hand: the same format, right after it, a later channel.
  bool Continues(const ScannedFrame& piece) const {
    return active() && piece.format == frame_.format && piece.start == frame_.end() &&
           piece.piece > last_channel_;
  }

  // A frame of all the piece's format's channels lost, then the piece in its place.
  void Begin(const ScannedFrame& piece, const dv::FormatFrameInfo* info);
  // The piece's channel in its place: no longer lost, its counts its own.
  void Add(const ScannedFrame& piece, const dv::FormatFrameInfo* info);

  bool Complete() const { return last_channel_ == frame_.format->channels - 1; }

 private:
  static std::uint32_t ChannelBlocks(const dv::Format& format) {
    return static_cast<std::uint32_t>(format.sequences * dv::kVideoBlocksPerSequence);
  }

  ScannedFrame frame_;
  dv::FormatFrameInfo info_;
  bool active_ = false;
  bool has_info_ = false;
  int last_channel_ = -1;
};

// Tells the sink what the steps found besides the loop's frames, in file order: a frame of
// another format once, however many steps found it, and a frame of any format only where it
// overlaps none told before it (the later channels of a DVCPRO50 or HD frame, which the loop
// takes as frames of their own). The pieces of a frame of several channels that is not whole
// are told as one frame of its format, once its last piece is in (Finish tells a last one).
class FindsTeller {
 public:
  explicit FindsTeller(ScanSink& sink) : sink_(sink) {}
  void Tell(const UncheckedFrame& other) {
    if (other.start < unchecked_end_) return;
    unchecked_end_ = other.start + other.size;
    sink_.Unchecked(other);
  }
  void Tell(const ScannedFrame& frame, const dv::FormatFrameInfo* info);
  // The frame of any format `finds.any[i]`, with its detailed analysis when read.
  void TellAny(const StepFinds& finds, std::size_t i) { Tell(finds.any[i], finds.InfoOf(i)); }
  // What one step found, taken in turn: its finds told and cleared for the next step, then the
  // loop's frames it found, which come after them in file order.
  void TellStep(StepFinds& finds, const LoopFrames& loop);
  // Tells the frame whose pieces are in hand.
  void Finish();

 private:
  ScanSink& sink_;
  std::int64_t unchecked_end_ = 0;
  std::int64_t any_end_ = 0;
  PieceJoiner joiner_;
};

}  // namespace check::scan
