// The split of captures into one file per recording: each capture is scanned once, the cut
// rules applied to its frames as they are found (cut_plan.h) and raw DV pieces written aside as
// their frames come, copied byte for byte; rewrapped pieces (rewrap.h) are written after the
// scan, from the capture's frames. Once every piece is complete and named, and no output is
// refused, each takes its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check/progress_display.h"
#include "platform/input_file.h"
#include "platform/os/error.h"
#include "split/cut_plan.h"
#include "split/rewrap.h"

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

// One piece, as the table has it.
struct PieceRow {
  std::string capture;
  int number = 0;  // 1, 2, ... within its capture
  std::int64_t first_frame = 0;
  std::int64_t last_frame = 0;
  std::int64_t first_byte = 0;  // of its first frame in the capture
  std::int64_t end_byte = 0;    // just past its last frame
  std::string first_timecode;   // "hh:mm:ss:ff" of its first and last frames with one; or empty
  std::string last_timecode;
  std::string first_recorded;  // "YYYY-MM-DD hh:mm:ss" likewise
  std::string last_recorded;
  std::string format;  // FormatText
  std::string cut_by;  // the rules' words, "file_start" for a capture's first piece
  std::string output;  // the file's name in the folder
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

// Why the split stopped: `what` in the program's words, the path concerned, and the OS's error
// when there is one.
class SplitError : public check::os::FileError {
 public:
  SplitError(const std::string& what, std::string path, std::error_code os_error = {});
};

// Runs the split; throws SplitError when a capture cannot be opened or read, an output is
// refused or cannot be written. No piece is ever left half-written, and none takes its name
// before every piece is written, none is refused and the table and SHA256SUMS are in place (a
// failure while the pieces take their names leaves those named before).
SplitSummary RunSplit(const SplitOptions& options, check::ProgressDisplay& progress,
                      check::Disk& disk = check::OsDisk());

// The table as CSV (RFC 4180, a header row) and as JSON (an array of objects).
std::string TableCsv(const std::vector<PieceRow>& pieces);
std::string TableJson(const std::vector<PieceRow>& pieces);
// The pieces as the program prints them, a line each.
std::string TableText(const std::vector<PieceRow>& pieces);

// The piece's file name: "<stem>_<NNN>_<YYYY-MM-DD_hh-mm-ss>.<ext>", the timecode
// "hh-mm-ss-ff" where no recording date and time is known, neither where none is.
std::string PieceName(std::string_view stem, int number, std::string_view recorded,
                      std::string_view timecode, Container container);

}  // namespace split
