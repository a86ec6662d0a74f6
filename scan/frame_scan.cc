// The window loop, front to back or by several threads at once: which of the two a file gets.
// The step rules are in scan/step.h, the threads in scan/workers.h, the calling thread's
// replay of their steps in scan/follower.h.
//
// The loop's next window depends on nothing but where the current one starts, so a thread
// may start the loop anywhere and its steps agree with the front-to-back loop from the first
// position the two share. Each thread takes a segment of the file and records its steps from
// the segment's start; the calling thread follows the front-to-back loop, taking over a
// segment's recorded steps from the first position it shares with them (in DV, the second
// frame start in the segment). Before that it needs no byte of its own where the thread found
// the segment clear of frame starts, and steps itself only where it did not.
//
// A window whose start is no frame start is also read for a frame laid out there that passes
// no frame test (dv/damaged_frame.h): at the near offsets where a frame's first two blocks could
// start, and at its start when a frame ended there. That depends on the window's start, and on
// whether a frame ended there, so a thread records both with its steps, and for its clear part
// each place a channel could be laid out: the calling thread skips only windows that could find
// none.
#include "scan/frame_scan.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>

#include "platform/os/file.h"
#include "scan/finds_teller.h"
#include "scan/follower.h"
#include "scan/step.h"
#include "scan/workers.h"

namespace check {
namespace {

using scan::FindsTeller;
using scan::Follower;
using scan::LoopFrames;
using scan::Segment;
using scan::StepFinds;
using scan::StepOptions;
using scan::Workers;

// The loop front to back in the calling thread: a small file, or no thread to spare.
std::error_code ScanAlone(const InputFile& file, ScanSink& sink, const ScanOptions& options,
                          bool read_ahead) {
  BufferedReader reader(file, 0, BufferedReader::kDefaultCapacity, INT64_MAX, read_ahead);
  const StepOptions step_options = scan::StepOptionsOf(options);
  LoopFrames loop;
  StepFinds finds;
  FindsTeller teller(sink);
  bool frame_ended = true;  // the file's start counts as a frame's end
  for (std::int64_t position = 0; position < file.size();) {
    try {
      position = scan::Step(reader, position, frame_ended, step_options, finds, loop);
      frame_ended = loop.EndAt(position);
    } catch (const std::system_error& error) {
      teller.Finish();
      return error.code();
    }
    teller.TellStep(finds, loop);
    sink.Stepped(position);
  }
  teller.Finish();
  return file.ShortEndError();
}

unsigned ThreadCount(unsigned asked) {
  if (asked != 0) return asked;
#ifdef _WIN32
  return 1;  // the OS tells no cache residency and serialises a handle's reads anyway
#endif
  // More threads than this gain nothing once the memory bus is busy, and cost memory.
  return std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
}

}  // namespace

std::error_code ScanFrames(const InputFile& file, ScanSink& sink, const ScanOptions& options) {
  const std::int64_t segment_size = std::max<std::int64_t>(options.segment_size, 1);
  const unsigned threads = ThreadCount(options.threads);
  auto in_memory = options.in_memory;
  if (!in_memory) {
    in_memory = [&file](std::int64_t start, std::int64_t end) {
      return os::InPageCache(file.handle(), start, end - start);
    };
  }
  // From the disk, a file longer than one read is read ahead of the check; whether its start is
  // in memory tells.
  const auto scan_alone = [&] {
    const bool read_ahead =
        file.size() > static_cast<std::int64_t>(BufferedReader::kDefaultCapacity) &&
        !in_memory(0, std::min(file.size(), 2 * segment_size));
    return ScanAlone(file, sink, options, read_ahead);
  };
  // A thread's handing over costs more than it gains on a small file, and one thread alone
  // would only move every byte between the processors' caches.
  if (threads < 2 || file.size() <= 2 * segment_size) return scan_alone();
  Workers workers(file, segment_size, scan::StepOptionsOf(options), in_memory);
  if (workers.Start(threads) == 0) return scan_alone();

  Follower follower(file, sink, options);
  while (follower.position() < file.size()) {
    const Segment& segment = workers.Get(follower.position() / segment_size, sink);
    if (follower.position() == segment.error_position) {
      follower.Finish();
      return segment.error;
    }
    if (follower.TakeOverSteps(segment) || follower.SkipClearPart(segment) ||
        follower.TakeFrameEndingClearPart(segment) || follower.TakeOtherSystemFrame(segment)) {
      continue;
    }
    if (const std::error_code error = follower.StepItself(segment)) {
      follower.Finish();
      return error;
    }
  }
  follower.Finish();
  return file.ShortEndError();
}

}  // namespace check
