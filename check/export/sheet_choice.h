// Which damaged frames of a file the map's contact sheet shows: every one while they are few,
// past that the worst of each recording (a recording begins at the file's start and at each
// rec_start the map marks), the places left filled with the worst of the others. Only the
// frames' places and marks are kept, never their bytes, and at most twice the limit of them,
// so that a file of any damage takes the same small memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/export/frame_exports.h"
#include "dv/format.h"

namespace check {

// A damaged frame the sheet may show: where the file holds it, and what its caption names.
struct SheetFrame {
  std::int64_t number = 0;  // as the exports number it
  std::int64_t offset = 0;  // of its first byte
  std::int64_t size = 0;    // the bytes of the file it spans
  bool laid_out = false;    // ScannedFrame::laid_out
  const dv::Format* format = nullptr;
  std::string position;
  std::optional<std::string> timecode;
  std::uint32_t damaged_blocks = 0;
  std::uint32_t video_blocks = 0;
  std::int64_t recording = 0;  // 0-based, in its file
};

// Whether `a` is worse than `b`: more of its video damaged, the earlier of two alike.
bool Worse(const SheetFrame& a, const SheetFrame& b);

class SheetChoice {
 public:
  explicit SheetChoice(std::size_t limit) : limit_(limit) {}

  // Every frame of the file in turn.
  void Frame(const ExportFrame& frame);
  // The frames to show, at most the limit, in file order.
  std::vector<SheetFrame> Chosen() const;
  std::int64_t damaged_frames() const { return damaged_frames_; }
  std::int64_t recordings() const { return recording_ + 1; }

 private:
  // Keeps `frame` among the `limit_` worst of `heap` (the least bad at its front).
  void Keep(std::vector<SheetFrame>& heap, const SheetFrame& frame) const;
  // Hands the recording going on, if damaged, to the worsts of the recordings.
  void EndRecording();

  std::size_t limit_;
  std::int64_t damaged_frames_ = 0;
  std::int64_t recording_ = -1;  // none yet
  std::optional<SheetFrame> recording_worst_;
  std::vector<SheetFrame> worst_;             // of the whole file
  std::vector<SheetFrame> recording_worsts_;  // one a recording, the worst recordings'
};

}  // namespace check
