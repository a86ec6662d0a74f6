// The split of captures into one file per recording: each capture is scanned once, the cut
// rules applied to its frames as they are found (cut_plan.h) and raw DV pieces written aside as
// their frames come, copied byte for byte; rewrapped pieces (rewrap.h) are written after the
// scan, from the capture's frames. Once every piece is complete and named, and no output is
// refused, each takes its name. The rows the run gives and the table's formats: table.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/progress_display.h"
#include "platform/input_file.h"
#include "split/cut_plan.h"
#include "split/rewrap.h"
#include "split/split_error.h"
#include "split/table.h"

namespace split {

struct SplitOptions {
  std::vector<std::string> captures;
  std::string folder = ".";  // where the pieces, the table's default place and SHA256SUMS go
  CutRules rules = CutRules::Default();
  Container container = Container::kDv;
  std::string table;       // .csv or .json; empty: none
  bool checksums = false;  // SHA256SUMS in `folder`
  bool dry_run = false;    // plan and name the pieces, write nothing
  bool force = false;      // replace existing outputs that are none of the captures
};

// A stretch between two frames of a capture longer than the frame before it, which no piece
// holds: heavy damage or data that is no DV, not a container's headers.
struct SkippedBytes {
  std::string capture;
  std::int64_t after_frame = 0;  // the frame before it
  std::int64_t bytes = 0;
};

struct SplitSummary {
  std::vector<PieceRow> pieces;
  std::vector<SkippedBytes> skipped;
  bool written = false;  // false after a dry run
};

// Runs the split; throws SplitError when a capture cannot be opened or read, an output is
// refused or cannot be written. No piece is ever left half-written, and none takes its name
// before every piece is written, none is refused and the table and SHA256SUMS are in place (a
// failure while the pieces take their names leaves those named before).
SplitSummary RunSplit(const SplitOptions& options, check::ProgressDisplay& progress,
                      check::Disk& disk = check::OsDisk());

}  // namespace split
