// The CSV export's header and rows.
#include "check/export/export_csv.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <iterator>

#include "check/report/report_lines.h"
#include "check/text/text_encoding.h"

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
  text += ",events,format,aspect,audio\r\n";
}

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

CsvWriter::CsvWriter() { AppendHeader(text_); }

void CsvWriter::FileBegin(const std::string& path, std::int64_t) {
  file_field_ = CsvField(TerminalText(path));
}

namespace {

// ",n": the row's counts, a hundred and more of them, without a format string each.
void AppendCount(std::string& text, std::uint32_t n) {
  const fmt::format_int digits(n);
  text += ',';
  text.append(digits.data(), digits.size());
}

// The frame's counts per DIF sequence, empty past its format's sequences.
void AppendSequences(std::string& text, const dv::FrameSequenceCounts& counts, int sequences) {
  for (int s = 0; s < sequences; ++s) AppendCount(text, counts[s]);
  text.append(static_cast<std::size_t>(dv::kMaxSequencesPerFrame - sequences), ',');
}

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
  AppendCount(text_, info.video.video_blocks);
  AppendCount(text_, info.video.damaged_blocks);
  for (int sta = 1; sta < dv::kStaValues; ++sta) AppendCount(text_, info.video.sta[sta]);
  AppendSequences(text_, info.damaged_video, sequences);
  std::uint32_t audio = 0;
  for (const std::uint32_t blocks : info.damaged_audio) audio += blocks;
  AppendCount(text_, audio);
  AppendSequences(text_, info.damaged_audio, sequences);
  fmt::format_to(out, FMT_COMPILE(",{},{},{},{}\r\n"), EventWords(frame.events), info.format->name,
                 AspectText(info.aspect), AudioModeText(info.audio));
}

}  // namespace check
