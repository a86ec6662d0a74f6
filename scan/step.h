// The window loop's step rules: from a window's start, where the next window starts and what
// the window finds (the loop's frames, a frame laid out that passes no frame test, frames of
// other formats). A step depends on nothing but its position, whether a frame of the loop's
// ended there and the file's bytes, which is what lets any thread take it: the threads
// (workers.h) and the ordered replay (follower.h) only choose who takes which step.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dv/dif_layout.h"
#include "dv/format.h"
#include "dv/format_info.h"
#include "platform/input_file.h"
#include "scan/frame_scan.h"

namespace check::scan {

// A window is two frames long; a frame is sought at its offsets 0 ... 144000, so one found
// always lies wholly inside it.
constexpr std::size_t kWindowSize = 2 * dv::kFrameSize;
constexpr std::int64_t kLastCandidate = dv::kFrameSize;
static_assert(kWindowSize <= BufferedReader::kMaxWant);
// The offsets searched first, where the next frame nearly always starts.
constexpr std::size_t kNearLastCandidate = 16 << 10;
// Fewer bytes than half a channel's blocks hold no channel laid out.
constexpr std::size_t kMinLaidOut = dv::kSequences525 * dv::kBlocksPerSequence / 2 * dv::kBlockSize;
constexpr auto kMinLaidOutSpan = static_cast<std::int64_t>(kMinLaidOut);

// The bytes from `position` on, no more than `want`.
inline dv::Bytes WindowAt(BufferedReader& reader, std::int64_t position, std::size_t want) {
  const dv::Bytes bytes = reader.BytesAt(position, want);
  return bytes.first(std::min(bytes.size(), want));
}

// What a step reads of a frame, and what it finds besides the loop's frames.
struct StepOptions {
  bool find_unchecked = false;
  bool all_formats = false;
  bool read_info = false;
};
StepOptions StepOptionsOf(const ScanOptions& options);

struct StepFinds {
  std::vector<UncheckedFrame> unchecked;  // without all_formats
  std::vector<ScannedFrame> any;          // with all_formats
  // With read_info, any[i]'s detailed analysis; else empty. Kept apart so that the frames a
  // thread records stay small where the details are not asked for.
  std::vector<dv::FormatFrameInfo> infos;
  // The first position at which a search for frames of other formats gave up the rest of its
  // window (it meets too many offsets that pass a frame's first two blocks without starting
  // one): nothing found tells of the offsets from there on.
  std::int64_t given_up_at = INT64_MAX;
  // Where a frame laid out is rebuilt, kept from step to step. Each thread has its own: no
  // thread-local storage, whose destructors some platforms' thread libraries run wrongly at a
  // thread's end.
  std::vector<std::uint8_t> scratch;
  const dv::FormatFrameInfo* InfoOf(std::size_t i) const {
    return i < infos.size() ? &infos[i] : nullptr;
  }
  void clear() {
    unchecked.clear();
    any.clear();
    infos.clear();
    given_up_at = INT64_MAX;
  }
};

// The loop's frames one window found, in file order: a frame laid out at its start that
// passes no frame test, and the frame its test takes.
struct LoopFrames {
  std::array<ScannedFrame, 2> frames;
  int count = 0;
  ScannedFrame& Add() { return frames[static_cast<std::size_t>(count++)]; }
  // Whether the last of them ends at `next`, where the next step starts.
  bool EndAt(std::int64_t next) const {
    if (count == 0) return false;
    return frames[static_cast<std::size_t>(count - 1)].end() == next;
  }
};

// One window of the loop: returns where the next one starts, and the loop's frames it found
// in `loop`. Frames of other formats before the loop's frame (in the whole window when it
// finds none) go to `finds` as `options` ask, and with all_formats the loop's frames as frames
// of their format after them. `frame_ended`: a frame of the loop's ended at `position` (or it
// is the file's start), whose first blocks may be the ones lost. With `no_loop_frame` the
// caller knows the loop's frame test fails at every offset, and it is not made. Throws
// std::system_error when a read fails.
std::int64_t Step(BufferedReader& reader, std::int64_t position, bool frame_ended,
                  const StepOptions& options, StepFinds& finds, LoopFrames& loop,
                  bool no_loop_frame = false);

// How far past a window's start a step may read: a frame laid out a little after its start
// is read up to where a whole frame after it starts.
std::size_t WindowReach(const StepOptions& options);

// The places of the window at `position`, up to its last offset, where a frame's first two
// blocks could start and a channel is laid out, whatever the step there finds, appended to
// `candidates`: the loop's own windows, which may start elsewhere, would look there.
void FindLaidOutCandidates(BufferedReader& reader, std::int64_t position,
                           std::vector<std::int64_t>& candidates);

}  // namespace check::scan
