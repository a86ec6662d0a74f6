// Drawing the damage map.
#include "check/export/export_map.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "check/report/report_lines.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"

namespace check {
namespace {

constexpr double kPlotWidth = 1200;
constexpr int kLeft = 64;        // room for the lane labels
constexpr int kMarkerTop = 8;    // the markers' lane
constexpr int kLaneTop = 24;     // the first DIF sequence's lane
constexpr int kLaneHeight = 10;  // one lane, with a pixel between lanes
constexpr int kGroupGap = 8;     // between the even group, the odd group, audio and other data
constexpr int kShades = 8;       // of a damaged cell, by the share of its blocks damaged

// Lanes top to bottom: the even sequences, then the odd ones.
constexpr std::array<int, dv::kSequencesPerFrame> kLaneSequence = {0, 2, 4, 6, 8, 10,
                                                                   1, 3, 5, 7, 9, 11};
int LaneTop(int lane) { return kLaneTop + lane * (kLaneHeight + 1) + (lane >= 6 ? kGroupGap : 0); }
const int kAudioTop = LaneTop(11) + kLaneHeight + 1 + kGroupGap;
const int kOtherTop = kAudioTop + kLaneHeight + 1 + kGroupGap;  // bytes in no DV frame
const int kAxisTop = kOtherTop + kLaneHeight + 4;
const int kHeight = kAxisTop + 30;

constexpr int kAudioBlocksPerFrame = dv::kAudioBlocksPerSequence * dv::kSequencesPerFrame;

// 0 when nothing is damaged; else 1 ... kShades by the share, so that one damaged block shows.
int Shade(std::int64_t damaged, std::int64_t whole) {
  if (damaged <= 0 || whole <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>(kShades, 1 + damaged * (kShades - 1) / whole));
}

using Columns = std::vector<MapWriter::Column>;

double ColumnWidth(const Columns& columns) {
  return kPlotWidth / static_cast<double>(columns.size());
}

// Each run of the columns in a row whose `key` (by column index) is the same, given to `run`
// as [first, end) with the key; runs of key 0 (or false) are left out.
template <typename Key, typename Run>
void ForEachRun(std::size_t columns, Key key, Run run) {
  for (std::size_t c = 0; c < columns;) {
    const auto value = key(c);
    std::size_t end = c + 1;
    while (end < columns && key(end) == value) ++end;
    if (value) run(c, end, value);
    c = end;
  }
}

// The rectangle over columns [first, end) from `top` down `height`, opened for what follows.
void OpenRect(std::string& text, const Columns& columns, std::size_t first, std::size_t end,
              int top, int height) {
  const double width = ColumnWidth(columns);
  fmt::format_to(std::back_inserter(text),
                 "<rect x=\"{:.1f}\" y=\"{}\" width=\"{:.1f}\" height=\"{}\"",
                 kLeft + static_cast<double>(first) * width, top,
                 static_cast<double>(end - first) * width, height);
}

// A lane: its label, its ground where the columns hold frames (a stretch without any is left
// blank, unlike clean frames), and its cells, runs of one shade (by column index) drawn as one
// rectangle.
template <typename ShadeOf>
void AppendLane(std::string& text, const Columns& columns, std::string_view label, int top,
                const char* color, ShadeOf shade_of) {
  fmt::format_to(std::back_inserter(text), "<text x=\"0\" y=\"{}\">{}</text>", top + 8, label);
  ForEachRun(
      columns.size(), [&](std::size_t c) { return columns[c].frames > 0; },
      [&](std::size_t first, std::size_t end, bool) {
        OpenRect(text, columns, first, end, top, kLaneHeight);
        text += " class=\"lane\"/>";
      });
  ForEachRun(columns.size(), shade_of, [&](std::size_t first, std::size_t end, int shade) {
    OpenRect(text, columns, first, end, top, kLaneHeight);
    fmt::format_to(std::back_inserter(text), " fill=\"{}\" fill-opacity=\"{:.2f}\"/>", color,
                   static_cast<double>(shade) / kShades);
  });
}

std::string TimecodeOf(const MapWriter::FrameMark& mark) {
  return mark.tc ? *mark.tc : std::string("--:--:--:--");
}

// One frame as a hover text names it: its number, position and recorded timecode.
std::string FrameText(const MapWriter::FrameMark& mark) {
  return fmt::format(fmt::runtime(Tr("кадр {} (позиция {}, TC {})")), mark.frame, mark.position,
                     TimecodeOf(mark));
}

bool Damaged(const MapWriter::Column& column) {
  return column.damaged_frames > 0 || column.damaged_audio > 0;
}

// A damaged stretch: columns in a row with damaged video or audio, with its hover text.
void AppendStretch(std::string& text, const Columns& columns, std::size_t first, std::size_t end) {
  const MapWriter::Column& a = columns[first];
  const MapWriter::Column& z = columns[end - 1];
  std::int64_t frames = 0, blocks = 0, audio = 0;
  const MapWriter::Column* worst = &a;
  for (std::size_t c = first; c < end; ++c) {
    frames += columns[c].damaged_frames;
    blocks += columns[c].damaged_blocks;
    audio += columns[c].damaged_audio;
    if (columns[c].worst_blocks > worst->worst_blocks) worst = &columns[c];
  }
  OpenRect(text, columns, first, end, kLaneTop, kAudioTop + kLaneHeight - kLaneTop);
  text += " class=\"stretch\"><title>";
  fmt::format_to(std::back_inserter(text),
                 fmt::runtime(Tr("кадры {}–{} (позиция {}–{}, TC {}–{}): повреждённых кадров {}, "
                                 "видеоблоков {}, аудиоблоков с ошибкой {}")),
                 a.first_damaged.frame, z.last_damaged.frame, a.first_damaged.position,
                 z.last_damaged.position, TimecodeOf(a.first_damaged), TimecodeOf(z.last_damaged),
                 frames, blocks, audio);
  if (worst->worst_blocks > 0) {
    fmt::format_to(std::back_inserter(text),
                   fmt::runtime(Tr("; худший - {}: видеоблоков {} из {}")),
                   FrameText(worst->worst_frame), worst->worst_blocks, worst->worst_of);
  }
  text += "</title></rect>";
}

// Whether a column's other data counts: room for a frame at least, or half the column (a
// column may be narrower than a frame). The few bytes a container puts between its frames do
// not.
bool HoldsOtherData(const MapWriter::Column& column, std::int64_t column_bytes) {
  return column.other_bytes >= static_cast<std::int64_t>(dv::kFrameSize) ||
         (column.other_bytes > 0 && column.other_bytes * 2 >= column_bytes);
}

void AppendOtherStretch(std::string& text, const Columns& columns, std::size_t first,
                        std::size_t end) {
  std::int64_t bytes = 0;
  for (std::size_t c = first; c < end; ++c) bytes += columns[c].other_bytes;
  OpenRect(text, columns, first, end, kOtherTop, kLaneHeight);
  text += " class=\"stretch\"><title>";
  fmt::format_to(std::back_inserter(text),
                 fmt::runtime(Tr("байты {}–{}: не кадры DV, другие данные (всего в этих столбцах "
                                 "{} байт)")),
                 columns[first].other_first, columns[end - 1].other_end - 1, bytes);
  text += "</title></rect>";
}

// A marker at the event's own frame, its hover text naming that frame and, `with_date`, the
// recording date and time it begins.
void AppendMarker(std::string& text, const MapWriter::EventMark& event, double x, const char* cls,
                  std::string_view what, bool with_date) {
  auto out = std::back_inserter(text);
  fmt::format_to(out, "<g class=\"{}\"><title>{}", cls, what);
  if (with_date && event.recorded.date && event.recorded.time) {
    fmt::format_to(out, " {} {}", RecDateText(*event.recorded.date),
                   RecTimeText(*event.recorded.time));
  }
  fmt::format_to(out, ": {}", FrameText(event.frame));
  if (event.count > 1)
    fmt::format_to(out, fmt::runtime(Tr("; в том же столбце ещё {}")), event.count - 1);
  fmt::format_to(out,
                 "</title><line x1=\"{:.1f}\" y1=\"{}\" x2=\"{:.1f}\" y2=\"{}\"/>"
                 "<path d=\"M{:.1f} {}l-4 -7h8z\"/></g>",
                 x, kMarkerTop + 7, x, kOtherTop + kLaneHeight, x, kMarkerTop + 7);
}

// `scale`: pixels a byte of the file.
void AppendMarkers(std::string& text, const Columns& columns, double scale) {
  for (const MapWriter::Column& column : columns) {
    // A frame past the size known at the start (a file still growing) stays at the right end.
    const auto x = [&](const MapWriter::EventMark& event) {
      return kLeft + std::min(kPlotWidth, static_cast<double>(event.offset) * scale);
    };
    if (column.rec_start.count > 0) {
      AppendMarker(text, column.rec_start, x(column.rec_start), "rec", Tr("начало записи"), true);
    }
    if (column.tc_jump.count > 0) {
      // Beside a recording's start at the same frame, which would hide it.
      const bool beside =
          column.rec_start.count > 0 && column.rec_start.frame.frame == column.tc_jump.frame.frame;
      AppendMarker(text, column.tc_jump, x(column.tc_jump) + (beside ? 3 : 0), "jump",
                   Tr("скачок таймкода"), false);
    }
  }
}

void AppendLabel(std::string& text, double x, const char* anchor,
                 const MapWriter::FrameMark& mark) {
  fmt::format_to(std::back_inserter(text),
                 "<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"{}\">{}</text>"
                 "<text class=\"tc\" x=\"{:.1f}\" y=\"{}\" text-anchor=\"{}\">TC {}</text>",
                 x, kAxisTop + 10, anchor, mark.position, x, kAxisTop + 24, anchor,
                 TimecodeOf(mark));
}

// Labels along the axis: the first frame of the columns at each fifth of the width that hold
// frames, and at the right end the file's last frame.
void AppendAxis(std::string& text, const Columns& columns) {
  const double width = ColumnWidth(columns);
  std::size_t last = columns.size() - 1;
  while (last > 0 && columns[last].frames == 0) --last;
  if (columns[last].frames == 0) return;  // no frame at all
  std::size_t labelled = columns.size();
  for (int tick = 0; tick < 5; ++tick) {
    std::size_t c = columns.size() * static_cast<std::size_t>(tick) / 5;
    while (c < last && columns[c].frames == 0) ++c;
    // Not twice, and not where it would run into the right end's label.
    if (c == labelled || (tick > 0 && static_cast<double>(last + 1 - c) * width < 140)) continue;
    labelled = c;
    AppendLabel(text, kLeft + static_cast<double>(c) * width, tick == 0 ? "start" : "middle",
                columns[c].first);
  }
  AppendLabel(text, kLeft + static_cast<double>(last + 1) * width, "end", columns[last].last);
}

MapWriter::FrameMark MarkOf(const ExportFrame& frame) {
  return {frame.number, frame.timecode, frame.position};
}

void Note(MapWriter::EventMark& event, const ExportFrame& frame) {
  if (event.count == 0) event = {MarkOf(frame), frame.offset, frame.info.recorded, 0};
  ++event.count;
}

}  // namespace

MapWriter::MapWriter(SheetPainterMaker pictures) {
  if (pictures) sheet_ = std::make_unique<ContactSheet>(std::move(pictures));
  text_ = fmt::format(
      "<!DOCTYPE html>\n<html lang=\"{}\"><head><meta charset=\"utf-8\"><title>{}</title><style>"
      "body{{font:13px sans-serif;margin:16px}}h2{{font-size:14px;margin:18px 0 4px;"
      "word-break:break-all}}svg{{display:block}}svg text{{font:10px sans-serif;fill:#333}}"
      "svg text.tc{{fill:#666}}.lane{{fill:#e8e8e8}}.stretch{{fill:transparent}}"
      ".stretch:hover{{fill:#0002;stroke:#000}}.unread{{fill:#c6c}}.unread:hover{{stroke:#000}}"
      ".jump line{{stroke:#06c}}.jump path{{fill:#06c}}.rec line{{stroke:#090}}"
      ".rec path{{fill:#090}}line{{stroke-width:1;stroke-opacity:.45}}</style></head><body>\n"
      "<p>{}</p>\n",
      CurrentLanguage(), Tr("Карта повреждений DV"),
      Tr("По горизонтали - файл от начала до конца; полосы: последовательности DIF (чётные, "
         "затем нечётные: отказ одной головки виден полосой в одной группе), аудио с кодом "
         "ошибки, участки без кадров DV. Цвет ячейки - по худшему кадру в ней: темнее - больше "
         "его блоков повреждено, кадр, потерянный целиком, - самый тёмный. Где кадров DV нет, "
         "полосы пусты, а в нижней - <span style=\"color:#555\">серое</span>: другие данные, "
         "<span style=\"color:#c6c\">лиловое</span>: не прочитано (файл прочитан не до "
         "конца). Маркеры: <span style=\"color:#06c\">▼ скачок таймкода</span>, <span "
         "style=\"color:#090\">▼ начало записи</span>. Наведите указатель на повреждённый "
         "участок или на маркер."));
}

MapWriter::~MapWriter() = default;

std::size_t MapWriter::ColumnAt(std::int64_t offset) const {
  const auto count = static_cast<std::int64_t>(columns_.size());
  // offset × count / size without the product's overflow.
  return static_cast<std::size_t>(
      std::min(count - 1, offset / size_ * count + offset % size_ * count / size_));
}

std::int64_t MapWriter::ColumnBegin(std::size_t column) const {
  const auto count = static_cast<std::int64_t>(columns_.size());
  const auto c = static_cast<std::int64_t>(column);
  // The first offset whose ColumnAt is `column`: c × size / count rounded up, without overflow.
  return c * (size_ / count) + (c * (size_ % count) + count - 1) / count;
}

void MapWriter::AddOther(std::int64_t from, std::int64_t to) {
  from = std::max<std::int64_t>(from, 0);
  to = std::min(to, file_size_);
  while (from < to) {
    const std::size_t c = ColumnAt(from);
    const std::int64_t end = std::min(to, ColumnBegin(c + 1));
    Column& column = columns_[c];
    column.other_bytes += end - from;
    if (end - from > column.other_end - column.other_first) {
      column.other_first = from;
      column.other_end = end;
    }
    from = end;
  }
}

void MapWriter::FileBegin(const std::string& path, std::int64_t size) {
  path_ = path;
  file_size_ = std::max<std::int64_t>(size, 0);
  size_ = std::max<std::int64_t>(size, 1);
  frames_end_ = 0;
  if (sheet_) sheet_->FileBegin();
  const std::int64_t frames = (size_ + dv::kFrameSize - 1) / dv::kFrameSize;
  columns_.assign(static_cast<std::size_t>(std::clamp<std::int64_t>(frames, 1, kMaxColumns)), {});
}

void MapWriter::Frame(const ExportFrame& frame) {
  AddOther(frames_end_, frame.offset);
  const dv::FormatFrameInfo& info = frame.info;
  frames_end_ = std::max(frames_end_, frame.offset + frame.size);
  Column& column = columns_[ColumnAt(frame.offset)];
  const FrameMark mark = MarkOf(frame);
  if (column.frames++ == 0) column.first = mark;
  column.last = mark;
  if (info.video.damaged_blocks > 0) ++column.damaged_frames;
  column.damaged_blocks += info.video.damaged_blocks;
  if (info.video.damaged_blocks > column.worst_blocks) {
    column.worst_frame = mark;
    column.worst_blocks = info.video.damaged_blocks;
    column.worst_of = info.video.video_blocks;
  }
  std::uint32_t audio = 0;
  // A lane per sequence of a channel: the channels of a frame of several share the lanes.
  for (int s = 0; s < info.format->total_sequences(); ++s) {
    std::uint32_t& worst = column.worst_video[s % info.format->sequences];
    worst = std::max(worst, info.damaged_video[s]);
    audio += info.damaged_audio[s];
  }
  column.damaged_audio += audio;
  column.worst_audio = std::max(column.worst_audio, audio);
  if (info.video.damaged_blocks > 0 || audio > 0) {
    if (column.first_damaged.frame < 0) column.first_damaged = mark;
    column.last_damaged = mark;
  }
  if (frame.events.Has(FrameEvent::kTcJump)) Note(column.tc_jump, frame);
  if (frame.events.Has(FrameEvent::kRecStart)) Note(column.rec_start, frame);
  if (sheet_) sheet_->Frame(frame);
}

void MapWriter::FileOpened(const InputFile& file) {
  if (sheet_) sheet_->FileOpened(file);
}

void MapWriter::LastFrameSeen() {
  if (sheet_) sheet_->LastFrameSeen();
}

void MapWriter::FileEnd(const FileOutcome& outcome) {
  // Bytes past where the reading ended are not known to be other data: they were not read.
  const std::int64_t read_end = outcome.status == PathStatus::kPartlyRead
                                    ? std::min(outcome.bytes_read, file_size_)
                                    : file_size_;
  AddOther(frames_end_, read_end);
  // Room for the file's drawing at once (a few hundred bytes a column): growing the text step
  // by step would copy it and touch new memory each time, after the last frame, when nothing
  // else runs beside it.
  text_.reserve(text_.size() + columns_.size() * 384);
  auto out = std::back_inserter(text_);
  fmt::format_to(out, "<h2>{}</h2>\n<svg width=\"{}\" height=\"{}\" viewBox=\"0 0 {} {}\">",
                 HtmlEscaped(TerminalText(path_)), kLeft + kPlotWidth + 40, kHeight,
                 kLeft + kPlotWidth + 40, kHeight);
  for (int lane = 0; lane < dv::kSequencesPerFrame; ++lane) {
    const int s = kLaneSequence[lane];
    AppendLane(text_, columns_, fmt::format("DIF {}", s), LaneTop(lane), "#d00",
               [&](std::size_t c) {
                 return Shade(columns_[c].worst_video[s], dv::kVideoBlocksPerSequence);
               });
  }
  AppendLane(text_, columns_, Tr("аудио"), kAudioTop, "#e70",
             [&](std::size_t c) { return Shade(columns_[c].worst_audio, kAudioBlocksPerFrame); });
  // Other data: shaded by its share of the column's bytes.
  std::vector<int> other(columns_.size());
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const std::int64_t bytes = ColumnBegin(c + 1) - ColumnBegin(c);
    if (HoldsOtherData(columns_[c], bytes)) other[c] = Shade(columns_[c].other_bytes, bytes);
  }
  AppendLane(text_, columns_, Tr("не DV"), kOtherTop, "#444",
             [&](std::size_t c) { return other[c]; });
  AppendMarkers(text_, columns_, kPlotWidth / static_cast<double>(size_));
  ForEachRun(
      columns_.size(), [&](std::size_t c) { return Damaged(columns_[c]); },
      [&](std::size_t first, std::size_t end, bool) {
        AppendStretch(text_, columns_, first, end);
      });
  ForEachRun(
      columns_.size(), [&](std::size_t c) { return other[c] > 0; },
      [&](std::size_t first, std::size_t end, bool) {
        AppendOtherStretch(text_, columns_, first, end);
      });
  if (read_end < file_size_) {
    const std::size_t first = ColumnAt(read_end);
    OpenRect(text_, columns_, first, columns_.size(), kOtherTop, kLaneHeight);
    text_ += " class=\"unread\"><title>";
    fmt::format_to(out, fmt::runtime(Tr("байты {}–{}: не прочитано ({})")), read_end,
                   file_size_ - 1, HtmlEscaped(ReadErrorText(outcome)));
    text_ += "</title></rect>";
  }
  AppendAxis(text_, columns_);
  text_ += "</svg>\n";
  columns_ = {};
  if (sheet_) sheet_->Append(text_);
}

void MapWriter::RunEnd(const BatchTotals& totals, std::int64_t path_count) {
  if (sheet_) sheet_->AppendViewer(text_);
  text_ += "<p>";
  fmt::format_to(std::back_inserter(text_),
                 fmt::runtime(Tr("Итого: файлов {}, с ошибками {}; кадров {}, с ошибками {}; "
                                 "видеоблоков {}, с ошибками {}.")),
                 path_count, totals.FilesWithErrors, totals.FramesTotal, totals.FramesWithErrors,
                 totals.BlocksTotal, totals.BlocksWithErrors);
  text_ += "</p>\n</body></html>\n";
}

}  // namespace check
