// The merge of several captures of one tape into one output file, in two passes: the first
// scans each capture and keeps a record per frame (frame_record.h), the alignment places every
// frame on the tape (alignment.h), the second writes the output front to back: the frames
// taken whole copied from the captures file to file, the copies of a frame to rebuild read with
// positioned reads and rebuilt (rebuild.h).
// Frames of every DV format of the table (dv/format.h) are merged, each tape frame in its own
// format; copies of one tape frame whose formats disagree are never mixed: the frame is then
// the best of its copies, whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check/progress_display.h"
#include "dv/format.h"
#include "merge/alignment.h"
#include "merge/frame_record.h"
#include "platform/input_file.h"
#include "platform/os/error.h"

namespace merge {

struct MergeOptions {
  std::vector<std::string> captures;
  std::string output;
  bool force = false;  // replace an existing output that is none of the captures
  // Whether each capture's SHA-256 is computed (CaptureSummary::sha256), for the JSON report:
  // hashing every byte again costs more processor time than the merge itself, which a machine
  // of few cores pays in wall time.
  bool checksums = false;
  // The files the report will be written to afterwards (MergeRun::WriteReport).
  std::vector<std::string> reports;
  // The alignment of the captures' records; unset: Align (alignment.h). A test gives a faulty
  // one here to see the merge's own check refuse it.
  std::function<AlignResult(std::span<const std::vector<FrameRecord>>)> align;
};

struct CaptureSummary {
  std::string path;
  std::int64_t frames = 0;
  std::int64_t damaged_frames = 0;
  std::int64_t damaged_video_blocks = 0;
  std::int64_t damaged_audio_blocks = 0;
  std::uint64_t blocks_used = 0;           // blocks of the output taken from this capture
  std::vector<const dv::Format*> formats;  // of its frames, in the order first met
  // Of the whole file as read, 64 lowercase hex digits; empty unless MergeOptions::checksums.
  std::string sha256;
};

// One frame of a capture: its index among the capture's frames as the merge counts them (from
// 0, in file order) and the capture's index (from 0, in command-line order).
struct CaptureFrame {
  std::int32_t frame = 0;
  std::uint16_t capture = 0;
};

// Blocks of an output frame taken from a copy other than its base.
struct TakenBlocks {
  CaptureFrame from;
  std::uint16_t video = 0;
  std::uint16_t audio = 0;
};

// Where output frame's bytes came from: the base copy (its header, subcode and VAUX and every
// block not taken from elsewhere), the blocks taken from other copies (MergeSummary::taken from
// `first_taken`, `taken` of them) and the damaged blocks no copy had whole. A few ints a frame,
// so that every output frame keeps one (32 bytes; 3 MB for a 13 GB tape).
struct FrameSources {
  std::int64_t offset = 0;  // of the base copy in its capture
  CaptureFrame base;
  std::uint32_t first_taken = 0;
  std::uint16_t taken = 0;
  std::uint16_t missing_video = 0;
  std::uint16_t missing_audio = 0;
};

// A recording of the output: frames in a row whose recording date and time and timecode run
// on (a recording's clock keeps the second or steps to the next, its timecode counts one up;
// a frame without either runs on), and where their frames came from.
struct RecordingSources {
  std::int64_t first_frame = 0;  // output frame numbers, from 0
  std::int64_t last_frame = 0;
  FrameRecord first;  // the base records of its first and last frame
  FrameRecord last;
  std::vector<std::int64_t> whole;  // per capture: frames taken whole from it
  std::int64_t rebuilt = 0;
  std::int64_t missing_video = 0;  // damaged blocks no copy had whole
  std::int64_t missing_audio = 0;
};

// A stretch of output frames in a row: those still damaged, to capture again, or those whose
// copies disagree on their format.
struct FrameRange {
  std::int64_t first_frame = 0;  // output frame numbers, from 0
  std::int64_t last_frame = 0;
  // The records of the first and last frame (of the copy taken): their recorded timecodes and
  // recording dates and times, since a timecode that restarts names several places of the tape.
  FrameRecord first;
  FrameRecord last;
};

struct MergeSummary {
  std::vector<CaptureSummary> captures;
  std::int64_t frames = 0;         // written to the output
  std::int64_t whole = 0;          // taken whole from one capture
  std::int64_t rebuilt = 0;        // rebuilt from blocks of several
  std::int64_t still_damaged = 0;  // frames with damage left
  std::int64_t damaged_video_blocks = 0;
  std::int64_t damaged_audio_blocks = 0;
  std::int64_t partial = 0;  // held by only some of the captures
  // Frames whose copies are of different formats, each taken whole from its best copy.
  std::int64_t formats_disagree = 0;
  std::vector<FrameRange> recapture;
  std::vector<FrameRange> format_disagreements;
  std::vector<FrameSources> sources;  // per output frame
  std::vector<TakenBlocks> taken;     // FrameSources::first_taken indexes it
  std::vector<RecordingSources> recordings;
};

// The names of `formats` as the reports write them, separated by ", ".
std::string FormatNames(const std::vector<const dv::Format*>& formats);

// Why the merge stopped without an output: `what` in the program's words, the path concerned,
// and the OS's error when there is one.
class MergeError : public check::os::FileError {
 public:
  MergeError(const std::string& what, std::string path, std::error_code os_error = {});
};

// One merge, reading the captures and flushing the output through `disk`. Its MergeError leaves
// no output, no report and no temporary file behind; besides the output's own faults it is
// thrown for a capture that cannot be opened, read or aligned, is given twice, holds no DV frame
// or is of another tape (or of another format than the others).
class MergeRun {
 public:
  // Opens the captures and makes the output and the report files aside, before any capture is
  // read: an output that cannot be made (a missing or read-only folder, a folder at its name),
  // an existing output without `force`, an output or report that is a capture or another of
  // them, by whatever name or link, are refused here with MergeError.
  explicit MergeRun(const MergeOptions& options, check::Disk& disk = check::OsDisk());
  MergeRun(const MergeRun&) = delete;
  MergeRun& operator=(const MergeRun&) = delete;
  ~MergeRun();

  // Reads, aligns and rebuilds the captures into the output, and puts it in its place; throws
  // MergeError when a capture cannot be read or aligned or the output cannot be written.
  MergeSummary Run(check::ProgressDisplay& progress);

  // Writes `text` to the report file `path`, one of MergeOptions::reports, and puts it in
  // its place; throws MergeError when it cannot.
  void WriteReport(const std::string& path, std::string_view text);
  // The same for a report too large to hold whole: `write_all` hands it on in pieces.
  using ReportPieces = std::function<void(std::string_view)>;
  void WriteReport(const std::string& path,
                   const std::function<void(const ReportPieces&)>& write_all);

 private:
  struct Files;
  const MergeOptions& options_;
  std::unique_ptr<Files> files_;
};

// A MergeRun with no report files, run at once.
MergeSummary RunMerge(const MergeOptions& options, check::ProgressDisplay& progress,
                      check::Disk& disk = check::OsDisk());

}  // namespace merge
