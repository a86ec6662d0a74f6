// Choosing the frames of a file's contact sheet.
#include "check/export/sheet_choice.h"

#include <algorithm>

namespace check {
bool Worse(const SheetFrame& a, const SheetFrame& b) {
  // By the share damaged, compared without division: a frame of several channels has more blocks.
  const std::uint64_t left = std::uint64_t{a.damaged_blocks} * b.video_blocks;
  const std::uint64_t right = std::uint64_t{b.damaged_blocks} * a.video_blocks;
  if (left != right) return left > right;
  return a.number < b.number;
}

// Ordered by Worse, a heap has its least bad frame at the front, the first to leave.
void SheetChoice::Keep(std::vector<SheetFrame>& heap, const SheetFrame& frame) const {
  if (limit_ == 0) return;
  if (heap.size() == limit_) {
    if (!Worse(frame, heap.front())) return;
    std::pop_heap(heap.begin(), heap.end(), Worse);
    heap.back() = frame;
  } else {
    heap.push_back(frame);
  }
  std::push_heap(heap.begin(), heap.end(), Worse);
}

void SheetChoice::EndRecording() {
  if (recording_worst_) Keep(recording_worsts_, *recording_worst_);
  recording_worst_.reset();
}

void SheetChoice::Frame(const ExportFrame& frame) {
  if (recording_ < 0 || frame.events.Has(FrameEvent::kRecStart)) {
    EndRecording();
    ++recording_;
  }
  const dv::VideoErrorCount& video = frame.info.video;
  if (video.damaged_blocks == 0) return;
  ++damaged_frames_;
  const SheetFrame seen{frame.number,       frame.offset,   frame.size,     frame.laid_out,
                        frame.info.format,  frame.position, frame.timecode, video.damaged_blocks,
                        video.video_blocks, recording_};
  Keep(worst_, seen);
  if (!recording_worst_ || Worse(seen, *recording_worst_)) recording_worst_ = seen;
}

std::vector<SheetFrame> SheetChoice::Chosen() const {
  std::vector<SheetFrame> recordings = recording_worsts_;
  std::vector<SheetFrame> worst = worst_;
  // The recording going on at the file's end is one of them.
  if (recording_worst_) recordings.push_back(*recording_worst_);
  std::sort(recordings.begin(), recordings.end(), Worse);
  if (recordings.size() > limit_) recordings.resize(limit_);
  std::sort(worst.begin(), worst.end(), Worse);
  std::vector<SheetFrame> chosen = recordings;
  for (const SheetFrame& frame : worst) {
    if (chosen.size() >= limit_) break;
    const bool taken = std::any_of(recordings.begin(), recordings.end(),
                                   [&](const SheetFrame& r) { return r.number == frame.number; });
    if (!taken) chosen.push_back(frame);
  }
  std::sort(chosen.begin(), chosen.end(),
            [](const SheetFrame& a, const SheetFrame& b) { return a.number < b.number; });
  return chosen;
}

}  // namespace check
