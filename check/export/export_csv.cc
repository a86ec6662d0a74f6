// The CSV export's header and rows.
#include "check/export/export_csv.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "check/report/report_lines.h"
#include "platform/text/text_encoding.h"

namespace check {
namespace {

void AppendHeader(std::string& text) {
  text +=
      "file,frame,offset,position_tc,dv_tc,dv_tc_valid,rec_date,rec_time,video_blocks,"
      "damaged_blocks";
  for (int sta = 1; sta < dv::kStaValues; ++sta)
    fmt::format_to(std::back_inserter(text), ",sta_{:x}", sta);
  // Per DIF sequence of the largest frame, channel by channel.
  for (int s = 0; s < dv::kMaxSequencesPerFrame; ++s) {
    fmt::format_to(std::back_inserter(text), ",dseq_{}", s);
  }
  text += ",audio_damaged";
  for (int s = 0; s < dv::kMaxSequencesPerFrame; ++s) {
    fmt::format_to(std::back_inserter(text), ",audio_dseq_{}", s);
  }
  text += ",events,format,aspect,audio,lost_blocks";
}

// The columns of a path's own row, last in every row; a frame's row leaves them empty.
constexpr std::string_view kPathColumns = ",status,bytes_read,reason";
constexpr std::string_view kFrameRowEnd = ",,,\r\n";

}  // namespace

std::string CsvField(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

CsvWriter::CsvWriter() {
  AppendHeader(text_);
  frame_columns_ = static_cast<std::size_t>(std::count(text_.begin(), text_.end(), ',')) + 1;
  text_ += kPathColumns;
  text_ += "\r\n";
}

void CsvWriter::PathRow(std::string_view file_field, std::string_view status,
                        std::optional<std::int64_t> bytes_read, std::string_view reason) {
  text_ += file_field;
  text_.append(frame_columns_ - 1, ',');
  fmt::format_to(std::back_inserter(text_), ",{},", status);
  if (bytes_read) text_ += std::to_string(*bytes_read);
  text_ += ',';
  text_ += CsvField(TerminalText(reason));
  text_ += "\r\n";
}

void CsvWriter::FileEnd(const FileOutcome& outcome) {
  // A file read whole with frames in it is its frames' rows.
  if (outcome.status == PathStatus::kChecked) return;
  PathRow(file_field_, PathStatusWord(outcome.status), outcome.bytes_read, ReadErrorText(outcome));
}

void CsvWriter::PathNotRead(const std::string& path, PathStatus status, std::string_view reason) {
  PathRow(CsvField(TerminalText(path)), PathStatusWord(status), std::nullopt, reason);
}

void CsvWriter::FileBegin(const std::string& path, std::int64_t) {
  file_field_ = CsvField(TerminalText(path));
}

namespace {

// The row's counts, a hundred and more of them: written into a buffer of the most they can
// take, each as ",n" without a format string or a check of the text's room.
class Counts {
 public:
  void Add(std::uint32_t n) {
    *end_++ = ',';
    if (n < 10) {  // nearly every count: no damage in that sequence
      *end_++ = static_cast<char>('0' + n);
      return;
    }
    const fmt::format_int digits(n);
    end_ = std::copy_n(digits.data(), digits.size(), end_);
  }
  // The frame's counts per DIF sequence, empty past its format's sequences.
  void AddSequences(const dv::FrameSequenceCounts& counts, int sequences) {
    for (int s = 0; s < sequences; ++s) Add(counts[s]);
    end_ = std::fill_n(end_, dv::kMaxSequencesPerFrame - sequences, ',');
  }
  std::string_view text() const {
    return {bytes_.data(), static_cast<std::size_t>(end_ - bytes_.data())};
  }

 private:
  static constexpr std::size_t kMost =
      2 + (dv::kStaValues - 1) + 1 + 2 * std::size_t{dv::kMaxSequencesPerFrame};
  static constexpr std::size_t kWidest = 1 + 10;  // ',' and a 32-bit number
  std::array<char, kMost * kWidest> bytes_;
  char* end_ = bytes_.data();
};

}  // namespace

void CsvWriter::Frame(const ExportFrame& frame) {
  const dv::FormatFrameInfo& info = frame.info;
  const int sequences = info.format->total_sequences();
  auto out = std::back_inserter(text_);
  fmt::format_to(out, FMT_COMPILE("{},{},{},{},"), file_field_, frame.number, frame.offset,
                 frame.position);
  // A frame without a timecode pack leaves the timecode and its validity empty.
  if (frame.timecode) {
    fmt::format_to(out, FMT_COMPILE("{},{},"), *frame.timecode, frame.timecode_valid ? 1 : 0);
  } else {
    text_ += ",,";
  }
  if (info.recorded.date) text_ += RecDateText(*info.recorded.date);
  text_ += ',';
  if (info.recorded.time) text_ += RecTimeText(*info.recorded.time);
  Counts counts;
  counts.Add(info.video.video_blocks);
  counts.Add(info.video.damaged_blocks);
  for (int sta = 1; sta < dv::kStaValues; ++sta) counts.Add(info.video.sta[sta]);
  counts.AddSequences(info.damaged_video, sequences);
  std::uint32_t audio = 0;
  for (const std::uint32_t blocks : info.damaged_audio) audio += blocks;
  counts.Add(audio);
  counts.AddSequences(info.damaged_audio, sequences);
  text_ += counts.text();
  fmt::format_to(out, FMT_COMPILE(",{},{},{},{},{}"), EventWords(frame.events), info.format->name,
                 AspectText(info.aspect), AudioModeText(info.audio), info.video.lost_blocks);
  text_ += kFrameRowEnd;
}

}  // namespace check
