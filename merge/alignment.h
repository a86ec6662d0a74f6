// Alignment: which frames of each capture are which frame of the tape.
//
// Repeats. A deck that stutters or reads a stretch again after a pause gives one tape frame
// back to back more than once, the same bytes but for the damage. Frames of a capture that
// follow each other with the same valid timecode, the same recording date and time and the same
// picture (the fingerprint blocks equal where both read them without error) are a run of
// repeats, matched as one. A camera paused on one timecode still writes a new picture each frame
// (its sensor's noise alone changes the compressed bytes), so its frames stay apart. A picture
// that does not change by one bit under a frozen timecode (made by a program, not a camera)
// forms runs too: a run stands for as many tape frames as the capture holding it the fewest
// times has, since a stutter only adds copies; a run no other capture holds stands for one
// frame. Every copy of a run is a source of blocks for its frames.
//
// Keys. Each frame is keyed by its recorded timecode; a frame whose timecode is missing or
// invalid takes the key of the frame before it in its capture plus one (or of the first keyed
// frame after it, less the frames between, when none before has one). Two frames of two
// captures are copies of one tape frame only when their keys are equal and they are
// compatible (see frame_record.h).
//
// Matching. The captures with a timecode are taken in an order of their own content (the most
// frames first), never the command line's: the first lays out the tape, each further one is
// matched to it, the most frames matched that keep both orders (a longest common subsequence).
// A frame looks at no more than kCandidates tape frames with its key, those nearest to where
// the match so far expects it, so that time and memory stay linear on any timecode pattern.
//
// Order. A frame that only one capture holds goes where that capture puts it, between the
// matched frames around it there. Where the unmatched frames of the tape and of a capture lie
// between the same two matched ones, they are merged keeping each one's own order: a frame that
// continues the recording of the matched frame before it (no timecode going back between them
// in its own order) comes first, in timecode order, one that leads into the matched frame after
// it comes last, in timecode order; the others, with a timecode restart on either side, between
// them by recording date and time where both frames carry them and they differ, then by their
// restarts and timecode. A timecode that restarts is never sorted across, and a recording clock
// that was never set (every recording starting at the same time) cannot put a recording's frame
// before the one it continues.
//
// Other tapes. Each capture must share most of the frames it could share with the others:
// counting each key as often as both it and the capture holding that key most often have it
// (a restarted timecode is there twice), more than half of those frames must be matched to
// another capture's frame; otherwise it is a capture of another tape. A capture sharing no
// timecode with the others is one too: nothing places it on their tape.
//
// A capture without any timecode is aligned by frame order, frame i to tape frame i, only when
// it has as many frames as the tape and each frame is compatible with its tape frame; otherwise
// it cannot be aligned.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "merge/frame_record.h"

namespace merge {

inline constexpr std::int32_t kAbsent = -1;
// Tape frames with its key that one frame is compared to, at most.
inline constexpr int kCandidates = 8;
// Copies of a tape frame one capture gives as sources, at most: a deck paused on a frame may
// repeat it hundreds of times.
inline constexpr std::int32_t kMaxCopies = 8;

struct Alignment {
  int captures = 0;
  // Per tape frame, in tape order, one entry per capture: the index of its first copy in that
  // capture's records, or kAbsent; and how many copies follow back to back from it (up to
  // kMaxCopies).
  std::vector<std::int32_t> copies;
  std::vector<std::int32_t> repeats;

  std::size_t frames() const {
    return captures == 0 ? 0 : copies.size() / static_cast<std::size_t>(captures);
  }
  std::span<const std::int32_t> Copies(std::size_t frame) const { return Row(copies, frame); }
  std::span<const std::int32_t> Repeats(std::size_t frame) const { return Row(repeats, frame); }

 private:
  std::span<const std::int32_t> Row(const std::vector<std::int32_t>& v, std::size_t frame) const {
    return std::span(v).subspan(frame * static_cast<std::size_t>(captures),
                                static_cast<std::size_t>(captures));
  }
};

struct AlignResult {
  Alignment alignment;
  // The capture that cannot be aligned, or -1 when all were.
  int unaligned = -1;
  // A capture of another tape, or -1: of its `comparable` frames whose key another capture
  // also holds, only `matched` were matched (the capture sharing the smallest part, the later
  // on the command line on a tie).
  int foreign = -1;
  std::int64_t matched = 0;
  std::int64_t comparable = 0;
};

// Aligns the records of each capture, given in command-line order.
AlignResult Align(std::span<const std::vector<FrameRecord>> captures);

}  // namespace merge
