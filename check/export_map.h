// The damage map: an HTML page with one inline SVG timeline per file, which any browser opens.
// The frames are binned by their offset into at most kMaxColumns columns, the bin width taken
// from the file's size known at its start, so a file of any length gives a picture of the same
// small size and the writer keeps one file's columns only. Lanes, top to bottom: markers of
// tc_jump and rec_start, the even DIF sequences, the odd ones (a failing head shows as a band
// in one group), the audio blocks with error-code samples; under them the axis with position
// and recorded timecode. Each damaged stretch has a hover text.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "check/frame_exports.h"

namespace check {

class MapWriter final : public ExportWriter {
 public:
  static constexpr std::int64_t kMaxColumns = 1200;

  MapWriter();
  void FileBegin(const std::string& path, std::int64_t size) override;
  void Frame(const ExportFrame& frame) override;
  void FileEnd() override;
  void RunEnd(const BatchTotals& totals, std::int64_t path_count) override;

  // One frame of a column as the map tells it: its number and its recorded timecode.
  struct FrameMark {
    std::int64_t frame = -1;  // -1: no such frame yet
    bool has_tc = false;
    dv::TimecodeText tc;
  };

  // What one column gathers of its frames.
  struct Column {
    std::int64_t frames = 0;
    FrameMark first;
    FrameMark last;
    std::int64_t damaged_frames = 0;
    std::int64_t damaged_blocks = 0;
    std::array<std::int64_t, dv::kSequencesPerFrame> damaged_video{};
    std::int64_t damaged_audio = 0;
    bool tc_jump = false;
    bool rec_start = false;
    // The first and the last frame with damaged video or audio, for the hover text.
    FrameMark first_damaged;
    FrameMark last_damaged;
  };

 private:
  std::string path_;
  std::int64_t size_ = 0;
  std::vector<Column> columns_;
};

}  // namespace check
