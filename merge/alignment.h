// Alignment: which frames of each capture are which frame of the tape.
//
// Sameness. A tape frame is known by its picture: two frames are copies of one tape frame when
// the fingerprint blocks both read without error are all equal and there are at least
// kSameBlocks of them (frame_record.h says why a camera's frames never meet that by chance),
// and their recording date and time agree where both carry them. Where too few blocks were read
// in both to tell, and none differs, the timecode decides: they are one tape frame when their
// keys are equal. Timecode, recording date and place are evidence of where a frame goes, to find
// the frames it may be, never proof that two frames are one: a timecode restarted by a camera,
// one misread from the frame beside it, or none, changes where a frame is looked for, not what
// it matches.
//
// Keys. Each frame is keyed by its recorded timecode (the vote of its packs); a frame whose
// timecode is missing or invalid counts on from the frame before it in its capture (or back
// from the first keyed frame after it, when none before has one), at its format's rate and
// wrapping at midnight.
//
// Repeats. A deck that stutters gives one tape frame back to back more than once, the same
// bytes but for the damage. Frames of a capture that follow each other with the same valid
// timecode, the same recording date and time and no picture block that differs are a run of
// repeats, matched as one. A camera paused on one timecode still writes a new picture each frame
// (its sensor's noise alone changes the compressed bytes), so its frames stay apart. A picture
// that does not change by one bit under a frozen timecode (made by a program, not a camera)
// forms runs too: a run stands for as many tape frames as the lane holding it the fewest times
// has, since a stutter only adds copies; a run no other lane holds stands for one frame. Every
// copy of a run is a source of blocks for its frames.
//
// Re-reads. A deck that pauses and reads a stretch again, or a capture tool that rewinds on
// errors, gives the same tape frames again after a jump back. Where a capture's valid timecode
// goes back to a value it held before on the same picture (kSame), it is cut there into lanes,
// each a pass over the tape in order, the frames without timecode just before the cut that are
// the pictures before the one read again going with it; each lane is matched to the tape like a
// capture, so the stretch read again is the same tape frames, each copy a source of blocks.
// A timecode going back on new pictures is a restart, not a re-read; a capture is cut into no
// more than kMaxLanes lanes.
//
// Matching. The lanes with a timecode are taken in an order of their own content (the most
// frames first), never the command line's: the first lays out the tape, each further one is
// matched to it as diff matches lines, the most frames matched that keep both orders (a longest
// common subsequence over the sameness above). A frame looks at no more than kCandidates tape
// frames with its key and kCandidates with each of a few of its fingerprint blocks, those
// nearest to where the match so far expects it, so that time and memory stay linear on any
// timecode pattern. So an overlap across a timecode restart, a gap, a stutter and a stretch
// read again all come out of one rule.
//
// Order. A frame that only one lane holds goes where that lane puts it, between the matched
// frames around it there. Where the unmatched frames of the tape and of a lane lie between the
// same two matched ones, they are merged keeping each one's own order: a frame that continues
// the recording of the matched frame before it (no key going back between them in its own
// order) comes first, in key order, one that leads into the matched frame after it comes last,
// in key order; the others, with a timecode restart on either side, between them by recording
// date and time where both frames carry them and they differ, then by their restarts and key.
// A timecode that restarts is never sorted across, and a recording clock that was never set
// (every recording starting at the same time) cannot put a recording's frame before the one it
// continues.
//
// Other tapes. Each capture must share most of the frames it could share with the others: its
// frames that another capture holds too, and, in each stretch of the tape between two of
// those (or before the first, after the last), as many of its other frames there as another
// capture has frames there; more than half of those must be held by another capture. A capture
// of another tape with the same timecodes shares what is the same picture (a black leader) and
// has its own frames where the others have theirs, so it fails; a capture overlapping the others
// only in part has its own frames where they have none, and passes. A capture sharing no frame
// with the others is counted by timecode instead (each key as often as both it and the lane
// holding that key most often have it) and always refused; when it shares no timecode either,
// nothing places it on their tape.
//
// Timecodes. Each tape frame's timecode is the one its copies give that counts on from the tape
// frame before, else the one most of them give; where none gives one, it counts on from the tape
// frame before (back from the first after at the tape's start).
//
// Without timecode. Where every capture with no timecode at all has as many frames as the tape
// laid out so far (the first lays it out when nothing has) and no frame a picture block
// differing from its tape frame's, each is aligned by frame order, frame i to tape frame i:
// a source that repeats its pictures then needs no telling from a re-read. Otherwise a
// capture with no timecode at all (a converter box, a deck that writes none) is keyed by its
// frames' order from kUntimedKey, a value no timecode has, and matched after the lanes with a
// timecode by its pictures alone: each frame looks at the kCandidates tape frames with its picture
// nearest to where the match so far expects it, anywhere on the tape, and the longest chain keeping
// both orders is taken as above. Its re-reads are told by their pictures: where a frame and the
// next are, in order, two different pictures it held back to back before, and the frame before is
// not the picture before the earlier one, it is cut into lanes (untimed.h), unless another capture
// holds the frame before and that frame back to back: then the tape holds them so, a source
// repeating its pictures; where no other capture holds the first of them with a frame after it,
// nothing tells which, and it cannot be aligned. A frame the chain leaves out that is the picture
// of the frame matched beside it is a stutter, one more copy of that frame; a stutter of the lane
// that laid out the frames shows only from the other side, so a lane that cannot be placed is tried
// once more with it laid out first. Its frames the tape lacks go where its order puts them, as do
// the tape's it lacks; where both have unmatched frames between the same two matched ones, they are
// paired in order when both have as many and no pair differs (too damaged to tell), else nothing
// orders them. Frames of one picture (a still, a black leader) cannot be told apart: they match in
// order; one more of them is taken as a stutter, one fewer leaves which it lacks untold. Where
// nothing orders its frames, or which it lacks cannot be told, it cannot be aligned.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "merge/frame_record.h"

namespace merge {

inline constexpr std::int32_t kAbsent = -1;
// Tape frames with its key, and with each fingerprint block looked up, that one frame is
// compared to, at most.
inline constexpr int kCandidates = 8;
// Copies of a tape frame one capture gives as sources, at most: a deck paused on a frame may
// repeat it hundreds of times.
inline constexpr std::int32_t kMaxCopies = 8;

// A copy of a tape frame in a capture: its first record and how many follow back to back.
struct Copy {
  std::int32_t capture;
  std::int32_t first;
  std::int32_t repeats;
};

// A tape frame's timecode as dv::TimecodeNumber gives it (kNoTimecode where no frame of the
// tape has one), and whether it counts in drop-frame.
struct TapeTimecode {
  std::int32_t number = kNoTimecode;
  bool drop_frame = false;
};

struct Alignment {
  int captures = 0;
  // Per tape frame, in tape order, one entry per capture: the index of its first copy in that
  // capture's records, or kAbsent; and how many copies follow back to back from it (up to
  // kMaxCopies).
  std::vector<std::int32_t> copies;
  std::vector<std::int32_t> repeats;
  // The further copies of a capture that read a tape frame's stretch again, frame t's from
  // more_begin[t] to more_begin[t + 1].
  std::vector<Copy> more;
  std::vector<std::int32_t> more_begin;
  std::vector<TapeTimecode> timecodes;  // per tape frame

  std::size_t frames() const {
    return captures == 0 ? 0 : copies.size() / static_cast<std::size_t>(captures);
  }
  std::span<const std::int32_t> Copies(std::size_t frame) const { return Row(copies, frame); }
  std::span<const std::int32_t> Repeats(std::size_t frame) const { return Row(repeats, frame); }
  std::span<const Copy> More(std::size_t frame) const {
    if (more_begin.empty()) return {};
    const auto from = static_cast<std::size_t>(more_begin[frame]);
    return std::span(more).subspan(from, static_cast<std::size_t>(more_begin[frame + 1]) - from);
  }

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
  // A capture of another tape, or -1: of its `comparable` frames another capture could hold,
  // only `matched` were held by another capture (the capture sharing the smallest part, the later
  // on the command line on a tie).
  int foreign = -1;
  std::int64_t matched = 0;
  std::int64_t comparable = 0;
};

// Aligns the records of each capture, given in command-line order.
AlignResult Align(std::span<const std::vector<FrameRecord>> captures);

}  // namespace merge
