// The JSON export: the run as one document. Per file its damage ranges (runs of damaged frames),
// its events (a run of frames with the same lasting event, such as tc_missing or head_even, as
// one entry), its recordings, its totals and how far it was read; every path not read in its
// place among them, with why; then the run's totals, the numbers of the report's summary. Damage
// ranges are written as they close; events and recordings are kept as small records until their
// file ends, the frames themselves never.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "check/export/frame_exports.h"

namespace check {

class JsonWriter final : public ExportWriter {
 public:
  JsonWriter();
  void FileBegin(const std::string& path, std::int64_t size) override;
  void Frame(const ExportFrame& frame) override;
  // Per file read, after the keys of its frames: its status and how far it was read.
  void FileEnd(const FileOutcome& outcome) override;
  // A path not read: its status and why.
  void PathNotRead(const std::string& path, PathStatus status, std::string_view reason) override;
  void RunEnd(const BatchTotals& totals, std::int64_t path_count) override;

 private:
  // A run of frames with damaged video blocks, or with audio error codes.
  struct Range {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::string> first_tc;
    std::optional<std::string> last_tc;
    std::int64_t blocks = 0;
  };
  struct Event {
    FrameEvent event;
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::string> tc_before;  // the last valid one before the first frame
    std::optional<std::string> tc_after;   // the first frame's
    std::optional<std::string> rec_before;
    std::optional<std::string> rec_after;
  };
  struct Recording {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::string> first_rec;
    std::optional<std::string> last_rec;
  };
  // A run of frames of one format, aspect and audio mode.
  struct FormatRun {
    std::int64_t first = 0;
    std::int64_t last = 0;
    const dv::Format* format = nullptr;
    dv::Aspect aspect = dv::Aspect::kUnknown;
    std::optional<dv::AudioMode> audio;
  };
  struct FileTotals {
    std::int64_t frames = 0;
    std::int64_t damaged_frames = 0;
    std::int64_t video_blocks = 0;
    std::int64_t damaged_blocks = 0;
    std::array<std::int64_t, dv::kStaValues> sta{};
    std::int64_t audio_damaged_blocks = 0;
    std::int64_t lost_blocks = 0;  // damaged video blocks not in the file at their places
  };

  // Before each entry of the files' list.
  void NextFile();
  void TrackRange(const ExportFrame& frame, const std::optional<std::string>& tc);
  void CloseRange();
  // A range as the document writes it, its blocks under `blocks_key`.
  static std::string RangeJson(const Range& range, const char* blocks_key);
  void TrackEvents(const ExportFrame& frame, const std::optional<std::string>& tc,
                   const std::optional<std::string>& rec);
  void TrackRecording(const ExportFrame& frame, const std::optional<std::string>& rec);
  void TrackAudio(const ExportFrame& frame, std::int64_t blocks);
  void TrackFormat(const ExportFrame& frame);

  bool first_file_ = true;
  bool first_range_ = true;
  FileTotals totals_;
  std::optional<Range> range_;
  // A tape with many timecode breaks has thousands: grown a block at a time, never moved.
  std::deque<Event> events_;
  // Per event, the index in events_ of its latest entry, to extend a run.
  std::array<std::optional<std::size_t>, kAllFrameEvents.size()> latest_{};
  std::vector<Recording> recordings_;
  std::vector<Range> audio_ranges_;
  std::vector<FormatRun> formats_;
  std::optional<std::string> last_valid_tc_;
  std::optional<std::string> last_rec_;
  // The last frame's recording date and time, and its text when it has both.
  dv::RecDateTime recorded_;
  std::optional<std::string> recorded_text_;
};

}  // namespace check
