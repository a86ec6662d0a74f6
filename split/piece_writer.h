// The scan's side of the split: what it keeps of each capture's frames and pieces, and the sink
// that takes each frame the scan finds, puts it in its piece and, for raw pieces, has it copied
// into the piece's file while the scan goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/export/frame_events.h"
#include "check/progress_display.h"
#include "platform/input_file.h"
#include "platform/os/output.h"
#include "scan/frame_scan.h"
#include "split/aside_piece.h"
#include "split/cut_plan.h"

namespace split::detail {

struct Capture {
  std::string path;
  std::unique_ptr<check::InputFile> file;
  check::os::FileIdentity identity;
  std::vector<SplitFrame> frames;
  std::vector<Piece> pieces;
  std::vector<std::unique_ptr<AsidePiece>> written;  // the pieces' files, as they are written
  std::size_t first_row = 0;                         // its first piece's row in the summary
};

// Where the scan writes raw pieces as it finds their frames; none for a dry run or pieces
// rewrapped after it.
struct RawWriting {
  const std::string& folder;
  check::Disk& disk;
  bool hash;
};

class PieceWriter;

// The scan of one capture: what the cut rules need of each frame the scan finds, of any format,
// and each frame's piece known as the planner places it - at once, or for a frame without a
// readable date once the next dated frame is read (all of it read by the scan, so a dry run cuts
// where the run does); raw pieces written on the way, each frame copied from the capture as it
// is placed.
class FrameSink : public check::ScanSink {
 public:
  FrameSink(Capture& capture, CutRules rules, std::optional<RawWriting> raw,
            check::ProgressDisplay& progress);
  ~FrameSink() override;

  void Frame(const check::ScannedFrame&) override {}
  void AnyFormat(const check::ScannedFrame& scanned, const dv::FormatFrameInfo* info) override;
  void Stepped(std::int64_t next_position) override;
  void Waiting() override;

  // The scan is over: the last piece is complete.
  void Finish();

 private:
  // Copies the frames placed in pieces since the last call, up to `placed`.
  void CopyPlaced(std::size_t placed);
  void Copy(std::int64_t start, std::size_t size);
  void CopyPending();

  Capture& capture_;
  check::ProgressDisplay& progress_;
  const std::optional<RawWriting> raw_;
  check::FrameEventDetector detector_;
  PiecePlanner planner_;
  std::size_t copied_ = 0;  // the frames placed and told to the writer
  // The frames of the capture told but not yet copied into the last piece.
  std::int64_t pending_start_ = 0;
  std::size_t pending_size_ = 0;
  std::unique_ptr<PieceWriter> writer_;  // where raw pieces are written
};

}  // namespace split::detail
