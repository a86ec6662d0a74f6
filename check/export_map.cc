// Drawing the damage map.
#include "check/export_map.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "check/report_lines.h"
#include "check/text_encoding.h"

namespace check {
namespace {

// Turns the frames of each scanned file into an SVG picture and strings the pictures together as
// one HTML page in text_. The constructor writes the page's head; then for each file FileBegin
// sizes the columns, Frame adds every frame to the column its offset falls in, and FileEnd draws
// from the columns alone; RunEnd closes the page. The helpers only append to the text they are
// given and share one geometry: a column's width is kPlotWidth divided by the number of columns,
// so they need at least one column, which FileBegin provides.
constexpr double kPlotWidth = 1200;
constexpr int kLeft = 64;        // room for the lane labels
constexpr int kMarkerTop = 8;    // the markers' lane
constexpr int kLaneTop = 24;     // the first DIF sequence's lane
constexpr int kLaneHeight = 10;  // one lane, with a pixel between lanes
constexpr int kGroupGap = 8;     // between the even group, the odd group and audio
constexpr int kShades = 8;       // of a damaged cell, by the share of its blocks damaged

// Replaces the characters that would end or open markup in HTML text. They are single ASCII bytes,
// which never occur inside a multi-byte UTF-8 character, so going byte by byte leaves such
// characters whole.
std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Lanes top to bottom: the even sequences, then the odd ones.
constexpr std::array<int, dv::kSequencesPerFrame> kLaneSequence = {0, 2, 4, 6, 8, 10,
                                                                   1, 3, 5, 7, 9, 11};
// Lanes are 11 pixels apart, and the gap is added from lane 6 on, where the odd sequences begin:
// lane 0 is at 24, lane 5 at 79, lane 6 at 98, lane 11 at 153.
int LaneTop(int lane) { return kLaneTop + lane * (kLaneHeight + 1) + (lane >= 6 ? kGroupGap : 0); }
// These three build on one another and on LaneTop, so their order matters: audio at 153 + 11 + 8 =
// 172, the axis at 186, the whole picture 216 high. A change to a lane's height or gap moves
// everything below it.
const int kAudioTop = LaneTop(11) + kLaneHeight + 1 + kGroupGap;
const int kAxisTop = kAudioTop + kLaneHeight + 4;
const int kHeight = kAxisTop + 30;

// 0 when nothing is damaged; else 1 ... kShades by the share, so that one damaged block shows.
int Shade(std::int64_t damaged, std::int64_t whole) {
  // A column without frames arrives here with a whole of 0; this also keeps the division below
  // from dividing by zero.
  if (damaged <= 0 || whole <= 0) return 0;
  // Integer division rounds down: 1 block of 1000 gives 1 + 7 / 1000 = 1, half of them 4, and all
  // of them 1 + 7 = 8. The minimum holds the shade at 8 should the count exceed the whole.
  return static_cast<int>(std::min<std::int64_t>(kShades, 1 + damaged * (kShades - 1) / whole));
}

// A lane's cells, runs of one shade drawn as one rectangle.
template <typename ShadeOf>
void AppendLane(std::string& text, const std::vector<MapWriter::Column>& columns, int top,
                const char* color, ShadeOf shade_of) {
  const double width = kPlotWidth / static_cast<double>(columns.size());
  for (std::size_t c = 0; c < columns.size();) {
    const int shade = shade_of(columns[c]);
    std::size_t end = c + 1;
    while (end < columns.size() && shade_of(columns[end]) == shade) ++end;
    // Shade 0 draws nothing, so the lane's grey background shows through.
    if (shade > 0) {
      fmt::format_to(std::back_inserter(text),
                     "<rect x=\"{:.1f}\" y=\"{}\" width=\"{:.1f}\" height=\"{}\" fill=\"{}\" "
                     "fill-opacity=\"{:.2f}\"/>",
                     kLeft + static_cast<double>(c) * width, top,
                     static_cast<double>(end - c) * width, kLaneHeight, color,
                     static_cast<double>(shade) / kShades);
    }
    c = end;
  }
}

// The dashes stand for a frame without a recorded timecode, and keep the width of a real one.
std::string TimecodeOf(const MapWriter::FrameMark& mark) {
  return mark.has_tc ? std::string(mark.tc.view()) : std::string("--:--:--:--");
}

// A damaged stretch: columns in a row with damaged video or audio, with its hover text.
void AppendStretch(std::string& text, const std::vector<MapWriter::Column>& columns,
                   std::size_t first, std::size_t end) {
  // The range must hold at least one column and every column in it must be Damaged: only then are
  // the first and last damaged marks set, rather than still at frame -1.
  const MapWriter::Column& a = columns[first];
  const MapWriter::Column& z = columns[end - 1];
  std::int64_t frames = 0, blocks = 0, audio = 0;
  for (std::size_t c = first; c < end; ++c) {
    frames += columns[c].damaged_frames;
    blocks += columns[c].damaged_blocks;
    audio += columns[c].damaged_audio;
  }
  const double width = kPlotWidth / static_cast<double>(columns.size());
  // One transparent rectangle spans all lanes from the first sequence to the audio, 158 pixels
  // high, so hovering over any lane shows the same text. It starts below the markers' lane, which
  // leaves the triangles there to show their own.
  fmt::format_to(std::back_inserter(text),
                 "<rect class=\"stretch\" x=\"{:.1f}\" y=\"{}\" width=\"{:.1f}\" height=\"{}\">"
                 "<title>кадры {}–{} (позиция {}–{}, TC {}–{}): повреждённых кадров {}, "
                 "видеоблоков {}, аудиоблоков с ошибкой {}</title></rect>",
                 kLeft + static_cast<double>(first) * width, kLaneTop,
                 static_cast<double>(end - first) * width, kAudioTop + kLaneHeight - kLaneTop,
                 a.first_damaged.frame, z.last_damaged.frame,
                 PositionTimecode(a.first_damaged.frame), PositionTimecode(z.last_damaged.frame),
                 TimecodeOf(a.first_damaged), TimecodeOf(z.last_damaged), frames, blocks, audio);
}

// Both counts are needed: damaged_frames counts frames with video damage only, so a column with
// nothing but audio errors has 0 there.
bool Damaged(const MapWriter::Column& column) {
  return column.damaged_frames > 0 || column.damaged_audio > 0;
}

void AppendMarkers(std::string& text, const std::vector<MapWriter::Column>& columns) {
  const double width = kPlotWidth / static_cast<double>(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // At the column's left edge: where its first frame, and so the event, begins.
    const double x = kLeft + static_cast<double>(c) * width;
    const auto marker = [&](const char* cls, const char* what, double dx) {
      // The triangle's tip is at y = 15 with its flat top at 8, and the line runs from the tip
      // down through the audio lane to 182.
      fmt::format_to(std::back_inserter(text),
                     "<g class=\"{}\"><title>{} (кадры {}–{}, TC {})</title>"
                     "<line x1=\"{:.1f}\" y1=\"{}\" x2=\"{:.1f}\" y2=\"{}\"/>"
                     "<path d=\"M{:.1f} {}l-4 -7h8z\"/></g>",
                     cls, what, columns[c].first.frame, columns[c].last.frame,
                     TimecodeOf(columns[c].last), x + dx, kMarkerTop + 7, x + dx,
                     kAudioTop + kLaneHeight, x + dx, kMarkerTop + 7);
    };
    if (columns[c].rec_start) marker("rec", "начало записи", 0);
    // Moved 3 pixels right when the column also starts a recording, so that neither line hides the
    // other.
    if (columns[c].tc_jump) marker("jump", "скачок таймкода", columns[c].rec_start ? 3 : 0);
  }
}

// Two lines of text share one x and one anchor: the position in the file above, the recorded
// timecode below.
void AppendLabel(std::string& text, double x, const char* anchor,
                 const MapWriter::FrameMark& mark) {
  fmt::format_to(std::back_inserter(text),
                 "<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"{}\">{}</text>"
                 "<text class=\"tc\" x=\"{:.1f}\" y=\"{}\" text-anchor=\"{}\">TC {}</text>",
                 x, kAxisTop + 10, anchor, PositionTimecode(mark.frame), x, kAxisTop + 24, anchor,
                 TimecodeOf(mark));
}

// Labels along the axis: the first frame of the columns at each fifth of the width that hold
// frames, and at the right end the file's last frame.
void AppendAxis(std::string& text, const std::vector<MapWriter::Column>& columns) {
  const double width = kPlotWidth / static_cast<double>(columns.size());
  // Columns at the end may have got no frame, so the right end's label belongs to the last column
  // that has one.
  std::size_t last = columns.size() - 1;
  while (last > 0 && columns[last].frames == 0) --last;
  if (columns[last].frames == 0) return;  // no frame at all
  // One past the last index, a value no column has, so the first label is never taken for a
  // repeat.
  std::size_t labelled = columns.size();
  for (int tick = 0; tick < 5; ++tick) {
    // With 1200 columns the ticks fall on 0, 240, 480, 720 and 960. With 3 they fall on 0, 0, 1, 1
    // and 2, and the repeats are dropped below.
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
  return {frame.number, frame.info.has_timecode, frame.info.timecode_text};
}

}  // namespace

MapWriter::MapWriter() {
  // The class names here must match those the drawing functions write: lane, stretch, tc, jump and
  // rec. A stretch is filled with transparent rather than none, since an SVG shape without fill
  // does not react to the pointer.
  text_ =
      "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
      "<title>Карта повреждений DV</title><style>"
      "body{font:13px sans-serif;margin:16px}h2{font-size:14px;margin:18px 0 4px;"
      "word-break:break-all}svg{display:block}svg text{font:10px sans-serif;fill:#333}"
      "svg text.tc{fill:#666}.lane{fill:#eee}.stretch{fill:transparent}"
      ".stretch:hover{fill:#0002;stroke:#000}.jump line{stroke:#06c}.jump path{fill:#06c}"
      ".rec line{stroke:#090}.rec "
      "path{fill:#090}line{stroke-width:1;stroke-opacity:.45}</style></head><body>\n"
      "<p>По горизонтали - кадры файла; полосы: последовательности DIF (чётные, затем "
      "нечётные: отказ одной головки виден полосой в одной группе), аудио с кодом ошибки. "
      "Цвет темнее - больше повреждённых блоков. Маркеры: <span style=\"color:#06c\">▼ скачок "
      "таймкода</span>, <span style=\"color:#090\">▼ начало записи</span>. Наведите указатель "
      "на повреждённый участок.</p>\n";
}

void MapWriter::FileBegin(const std::string& path, std::int64_t size) {
  path_ = path;
  // At least 1, because Frame divides by the size.
  size_ = std::max<std::int64_t>(size, 1);
  // Rounded up, so a partial frame at the end counts: 300000 bytes at 144000 a frame give 3
  // columns. Files longer than kMaxColumns frames share columns between frames.
  const std::int64_t frames = (size_ + dv::kFrameSize - 1) / dv::kFrameSize;
  columns_.assign(static_cast<std::size_t>(std::clamp<std::int64_t>(frames, 1, kMaxColumns)), {});
}

// Needs a FileBegin before it, and frames in file order, since the first and last marks of a
// column simply follow the order of the calls.
void MapWriter::Frame(const ExportFrame& frame) {
  const auto count = static_cast<std::int64_t>(columns_.size());
  // offset × count / size without the product's overflow.
  const std::int64_t at =
      std::min(count - 1, frame.offset / size_ * count + frame.offset % size_ * count / size_);
  // In a 300000-byte file with 3 columns, offset 144000 gives 432000 / 300000 = column 1. An
  // offset at or past the size told at the start goes to the last column instead of outside the
  // vector.
  Column& column = columns_[static_cast<std::size_t>(at)];
  const dv::FrameInfo& info = frame.info;
  const FrameMark mark = MarkOf(frame);
  if (column.frames++ == 0) column.first = mark;
  column.last = mark;
  if (info.video.damaged_blocks > 0) ++column.damaged_frames;
  column.damaged_blocks += info.video.damaged_blocks;
  for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
    column.damaged_video[s] += info.damaged_video[s];
    column.damaged_audio += info.damaged_audio[s];
  }
  if (info.video.damaged_blocks > 0 ||
      std::any_of(info.damaged_audio.begin(), info.damaged_audio.end(),
                  [](std::uint32_t blocks) { return blocks > 0; })) {
    // The first damaged frame is kept once set, while the last is overwritten by each later one.
    if (column.first_damaged.frame < 0) column.first_damaged = mark;
    column.last_damaged = mark;
  }
  column.tc_jump = column.tc_jump || frame.events.Has(FrameEvent::kTcJump);
  column.rec_start = column.rec_start || frame.events.Has(FrameEvent::kRecStart);
}

void MapWriter::FileEnd() {
  auto out = std::back_inserter(text_);
  // Escaping comes after TerminalText, so that the entities it writes reach the page as they are.
  fmt::format_to(out, "<h2>{}</h2>\n<svg width=\"{}\" height=\"{}\" viewBox=\"0 0 {} {}\">",
                 Escaped(TerminalText(path_)), kLeft + kPlotWidth + 40, kHeight,
                 kLeft + kPlotWidth + 40, kHeight);
  // SVG paints in the order written: the backgrounds and cells first, then the markers, then the
  // hover rectangles on top, where they catch the pointer.
  for (int lane = 0; lane < dv::kSequencesPerFrame; ++lane) {
    const int s = kLaneSequence[lane];
    fmt::format_to(out,
                   "<text x=\"0\" y=\"{}\">DIF {}</text><rect class=\"lane\" x=\"{}\" y=\"{}\" "
                   "width=\"{}\" height=\"{}\"/>",
                   LaneTop(lane) + 8, s, kLeft, LaneTop(lane), kPlotWidth, kLaneHeight);
    // The count is looked up by sequence, not by lane: lane 6 shows sequence 1.
    AppendLane(text_, columns_, LaneTop(lane), "#d00", [s](const Column& column) {
      return Shade(column.damaged_video[s], column.frames * dv::kVideoBlocksPerSequence);
    });
  }
  fmt::format_to(out,
                 "<text x=\"0\" y=\"{}\">аудио</text><rect class=\"lane\" x=\"{}\" y=\"{}\" "
                 "width=\"{}\" height=\"{}\"/>",
                 kAudioTop + 8, kLeft, kAudioTop, kPlotWidth, kLaneHeight);
  // A column keeps one audio sum for all sequences, so its share is taken of the audio blocks of
  // whole frames.
  AppendLane(text_, columns_, kAudioTop, "#e70", [](const Column& column) {
    return Shade(column.damaged_audio,
                 column.frames * dv::kAudioBlocksPerSequence * dv::kSequencesPerFrame);
  });
  AppendMarkers(text_, columns_);
  // Neighbouring damaged columns become one stretch: with 3, 4, 5 and 7 damaged and 6 not, there
  // are two, 3 to 5 and 7 alone.
  for (std::size_t c = 0; c < columns_.size();) {
    if (!Damaged(columns_[c])) {
      ++c;
      continue;
    }
    std::size_t end = c + 1;
    while (end < columns_.size() && Damaged(columns_[end])) ++end;
    AppendStretch(text_, columns_, c, end);
    c = end;
  }
  AppendAxis(text_, columns_);
  text_ += "</svg>\n";
  // The picture is now in text_ and the columns are done with. Another Frame or FileEnd needs a
  // new FileBegin first, as both rely on there being a column.
  columns_ = {};
}

// Closes the body and the page, so it has to be the last call.
void MapWriter::RunEnd(const BatchTotals& totals, std::int64_t path_count) {
  fmt::format_to(std::back_inserter(text_),
                 "<p>Итого: файлов {}, с ошибками {}; кадров {}, с ошибками {}; видеоблоков {}, "
                 "с ошибками {}.</p>\n</body></html>\n",
                 path_count, totals.FilesWithErrors, totals.FramesTotal, totals.FramesWithErrors,
                 totals.BlocksTotal, totals.BlocksWithErrors);
}

}  // namespace check
