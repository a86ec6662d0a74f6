// A capture without any timecode, told by its pictures alone: where it goes back to read a
// stretch again, its stutters, and how its unmatched frames are placed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "merge/lanes.h"

namespace merge {

// The units where `capture` starts a lane, the first 0: where a frame and the one after it are,
// in order, two different pictures the capture held back to back before, and the frame before
// it is not the picture before the earlier one. A still (one picture over many frames) is no
// stretch read again. Nor is a unit whose picture another of `wholes` (all captures, uncut)
// holds right after the picture of the unit before it: a source repeating its pictures put it on
// the tape, as decks do not go back at the same frames in every capture. Nothing where no other
// capture holds the picture before it with a frame after: which it is cannot be told, and a
// guess would drop or double frames. No more than kMaxLanes.
std::optional<std::vector<std::size_t>> PictureReReads(const lanes::Capture& capture,
                                                       std::span<const lanes::Capture> wholes);

// The unmatched frames of the tape, [tape_from, tape_to), and of a lane, [from, to), between
// the same two matched ones.
struct Stretch {
  std::size_t tape_from, tape_to, from, to;
};

// How the unmatched frames of a stretch of a lane without timecode are placed. kPlaced: in
// order, where one side alone has any and they could not as well lie a frame further on or
// back (a still: the picture of the frame matched beside them). kPaired: both sides have as
// many, none the other's different picture, frame by frame. kAmbiguous: nothing tells.
enum class Gap : std::uint8_t { kPlaced, kPaired, kAmbiguous };
Gap UntimedGap(const lanes::Tape& tape, const lanes::Capture& lane, const Stretch& s);

// Folds into a unit of a lane without timecode matched to the tape (`chain`, renumbered) the
// units beside it the match left out that are its picture: a deck's stutter. A still that one
// capture holds a frame longer is folded so too: no picture tells that frame from a stutter.
void FoldStutters(lanes::Capture& lane, lanes::Chain& chain);

}  // namespace merge
