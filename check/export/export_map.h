// The damage map: an HTML page with one inline SVG timeline per file, which any browser opens.
// The frames are binned by their offset into at most kMaxColumns columns, the bin width taken
// from the file's size known at its start, so a file of any length gives a picture of the same
// small size and the writer keeps one file's columns only. Lanes, top to bottom: markers of
// tc_jump and rec_start, the even DIF sequences, the odd ones (a failing head shows as a band
// in one group), the audio blocks with error-code samples, and the stretches of the file that
// hold no DV frame (other data) or were not read; under them the axis with position and recorded
// timecode. A cell is shaded by the worst frame of its column, so that one frame lost whole shows
// however many clean frames share the column. Each damaged stretch, each stretch of other data and
// each marker has a hover text. Under each timeline, when pictures are asked for, the file's
// contact sheet (contact_sheet.h).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/export/contact_sheet.h"
#include "check/export/frame_exports.h"

namespace check {

class MapWriter final : public ExportWriter {
 public:
  static constexpr std::int64_t kMaxColumns = 1200;

  // With `pictures`, each file's timeline has its contact sheet under it (contact_sheet.h).
  explicit MapWriter(SheetPainterMaker pictures = {});
  ~MapWriter() override;
  void FileBegin(const std::string& path, std::int64_t size) override;
  void FileOpened(const InputFile& file) override;
  void Frame(const ExportFrame& frame) override;
  void LastFrameSeen() override;
  // Bytes past the end of a file read only in part are drawn as not read, in the lane of other
  // data: nothing is known of them.
  void FileEnd(const FileOutcome& outcome) override;
  // A path not read has no timeline.
  void PathNotRead(const std::string&, PathStatus, std::string_view) override {}
  void RunEnd(const BatchTotals& totals, std::int64_t path_count) override;

  // One frame of a column as the map tells it: its number and its recorded timecode.
  struct FrameMark {
    std::int64_t frame = -1;  // -1: no such frame yet
    std::optional<std::string> tc;
    std::string position;  // at its format's rate
  };

  // A tc_jump or rec_start: the first of its kind in a column, where it lies, its recording
  // date and time, and how many of its kind the column holds.
  struct EventMark {
    FrameMark frame;
    std::int64_t offset = 0;
    dv::RecDateTime recorded;
    std::int64_t count = 0;
  };

  // What one column gathers of its frames and of its bytes.
  struct Column {
    std::int64_t frames = 0;
    FrameMark first;
    FrameMark last;
    std::int64_t damaged_frames = 0;
    std::int64_t damaged_blocks = 0;
    std::int64_t damaged_audio = 0;
    // The most damaged blocks of one frame, per DIF sequence and of audio: the cells' shades.
    std::array<std::uint32_t, dv::kSequencesPerFrame> worst_video{};
    std::uint32_t worst_audio = 0;
    // The frame with the most damaged video blocks, for the hover text.
    FrameMark worst_frame;
    std::uint32_t worst_blocks = 0;
    std::uint32_t worst_of = 0;  // that frame's video blocks
    EventMark tc_jump;
    EventMark rec_start;
    // The first and the last frame with damaged video or audio, for the hover text.
    FrameMark first_damaged;
    FrameMark last_damaged;
    // The column's bytes in no DV frame, and its longest stretch of them, [first, end): where
    // the other data lie, not the few bytes a container puts between frames.
    std::int64_t other_bytes = 0;
    std::int64_t other_first = 0;
    std::int64_t other_end = 0;
  };

 private:
  std::size_t ColumnAt(std::int64_t offset) const;
  std::int64_t ColumnBegin(std::size_t column) const;  // its first byte; the size past the last
  // Counts the bytes [from, to) as other data in the columns they lie in.
  void AddOther(std::int64_t from, std::int64_t to);

  std::string path_;
  std::int64_t file_size_ = 0;   // as known at the file's start
  std::int64_t size_ = 1;        // the same, at least 1: the divisor of the columns' bounds
  std::int64_t frames_end_ = 0;  // past the last byte of the frames so far
  std::vector<Column> columns_;
  std::unique_ptr<ContactSheet> sheet_;
};

}  // namespace check
