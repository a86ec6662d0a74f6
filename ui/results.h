// What the window keeps of its checks for the results view: per drop its files, per file its
// counts, its verdict, a few bytes a frame for the damage over time and a record per damaged
// frame; filled by the check run as an observer of its frames (ResultsCollector), and read by
// whichever toolkit draws the view (ui/results_view.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_run.h"
#include "check/export/export_map.h"
#include "check/export/frame_events.h"
#include "dv/format.h"

namespace ui {

// One frame as the lanes draw it: shares of 255 (any damage at least 1) and its marks.
struct FrameTrace {
  std::uint8_t video = 0;  // damaged video blocks of the frame's
  std::uint8_t even = 0;   // of the even DIF sequences' video blocks
  std::uint8_t odd = 0;    // of the odd ones'
  std::uint8_t audio = 0;  // damaged audio blocks of the frame's
  std::uint8_t marks = 0;  // kTcJumpMark, kRecStartMark
};
inline constexpr std::uint8_t kTcJumpMark = 1;
inline constexpr std::uint8_t kRecStartMark = 2;

// One damaged frame, enough to tell it and to read it again from its file.
struct DamagedFrame {
  std::int64_t number = 0;  // 0-based, in its file
  std::int64_t offset = 0;  // of its first byte
  std::int64_t size = 0;    // the bytes of the file it spans
  const dv::Format* format = &dv::kDv25_625;
  bool laid_out = false;
  std::uint32_t damaged_blocks = 0;
  std::uint32_t video_blocks = 0;
  std::uint16_t sta_kinds = 0;      // bit n: a block with STA n
  std::array<char, 12> timecode{};  // recorded, as most copies give it; empty: none
};

// What became of one path of a drop.
struct FileResult {
  std::string path;  // as the log names it
  check::PathStatus status = check::PathStatus::kChecked;
  bool stopped = false;   // the check was stopped while this file was read
  std::string reason;     // the log's reason for a path not read, or read in part
  std::string unchecked;  // the log's words for frames of a format not checked
  std::int64_t size = 0;
  std::int64_t bytes_read = 0;
  std::int64_t frames = 0;
  std::int64_t damaged_frames = 0;
  std::int64_t video_blocks = 0;
  std::int64_t damaged_blocks = 0;
  double seconds = 0;                     // the frames' duration at their rates
  std::vector<std::string_view> formats;  // in the order first met
  std::vector<FrameTrace> trace;          // one a frame
  std::vector<DamagedFrame> damaged;      // in file order
};

enum class DropState { kWaiting, kRunning, kDone, kStopped };

struct DropResult {
  int number = 0;                  // 1 for the window's first drop
  std::vector<std::string> paths;  // as dropped
  DropState state = DropState::kWaiting;
  std::string log;               // the report log, once named
  std::deque<FileResult> files;  // a deque: a file keeps its place as the drop grows
  // The damage map's page of the drop (check/export/export_map.h), once it ended.
  std::string map_page;
};

// Every drop of the window, the oldest first.
class Results {
 public:
  // A drop taken: it waits for its run.
  void Taken(std::vector<std::string> paths);
  // The oldest waiting drop's run begins; it becomes current().
  void RunBegins();
  // The run of current() ended, `stopped` by the user or the session's end.
  void RunEnds(bool stopped);

  const std::deque<DropResult>& drops() const { return drops_; }
  // The drop being checked, else null.
  DropResult* current();
  // Whether a check has begun since the window opened; whether one goes on.
  bool AnyRun() const;
  bool Running() const;

 private:
  std::deque<DropResult> drops_;
  int next_number_ = 1;
};

// The observer of a check run that fills the current drop of `results`.
class ResultsCollector final : public check::FrameObserver {
 public:
  explicit ResultsCollector(Results& results) : results_(results) {}

  void LogNamed(const std::string& open_as, const std::string& path) override;
  void FileBegin(const std::string& path, std::int64_t size) override;
  void Frame(std::int64_t number, const check::ScannedFrame& frame,
             const dv::FormatFrameInfo& info) override;
  void FileEnd(const check::FileOutcome& outcome) override;
  void PathNotRead(const std::string& path, check::PathStatus status,
                   std::string_view reason) override;
  void RunEnd(const check::BatchTotals& totals, std::int64_t path_count) override;
  // The display's notes of a file, for its verdict.
  void NoteUnchecked(std::string_view path, std::string_view what);
  void NoteNoFrames(std::string_view path);
  // The run stopped: the file being read ends after its last frame read.
  void Stopped();

 private:
  FileResult* Open();
  FileResult* FileNamed(std::string_view path);

  Results& results_;
  bool in_file_ = false;
  std::int64_t read_end_ = 0;  // past the last frame of the file being read
  check::FrameEventDetector detector_;
  std::unique_ptr<check::MapWriter> map_;
};

}  // namespace ui
