// The results view's rows, texts and lane summaries.
#include "ui/results_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "check/report/report_lines.h"
#include "platform/text/language.h"

namespace ui {

// Turns the results into table rows, cell texts in the current language, and lane summaries, with
// no toolkit involved. The functions only read what they are given and keep no state, so the same
// cell asked for after a change of language comes out in the new one. For the lanes,
// SummarizeLanes packs the frames' traces into a given number of columns, ColumnOfFrame finds a
// frame's column, and NearestDamaged leads from a column back to a place in the damaged list.
// FramesOfColumn and ColumnOfFrame are two directions of one mapping and must be changed together.
std::vector<TableRow> TableRows(const Results& results) {
  std::vector<TableRow> rows;
  const auto& drops = results.drops();
  // Drops backwards, files forwards: with one file in drop 0 and two in drop 1 the rows are
  // {1,-1}, {1,0}, {1,1}, {0,-1}, {0,0}.
  for (int d = static_cast<int>(drops.size()) - 1; d >= 0; --d) {
    rows.push_back({d, -1});
    const int files = static_cast<int>(drops[d].files.size());
    for (int f = 0; f < files; ++f) rows.push_back({d, f});
  }
  return rows;
}

namespace {

using check::Mark;
using check::Tr;

// The words for `count` of a thing: Russian's three forms (one; many; few, 2 to 4) as written,
// another language's through the catalogue's entry of `one` and `many` (`few` is marked for
// the catalogue only so that it counts as a text of the user's).
const char* CountWords(const char* one, const char* many, const char* few, std::int64_t count) {
  if (check::CurrentLanguage() != check::kRussian) {
    return check::TrN(one, many, static_cast<std::uint64_t>(count));
  }
  const std::int64_t tens = count % 100;
  const std::int64_t units = count % 10;
  // The teens come first, as their last digit would mislead: 12 takes `many` though 2 and 22 take
  // `few`, and 111 takes `many` though 21 takes `one`.
  if (tens >= 11 && tens <= 14) return many;
  if (units == 1) return one;
  if (units >= 2 && units <= 4) return few;
  return many;
}

std::string DurationText(double seconds) {
  // Rounded before it is split, so 59.6 seconds become 0:01:00 and not 0:00:60; 3725 seconds give
  // 1:02:05.
  const auto whole = static_cast<std::int64_t>(std::llround(seconds));
  return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
}

// "0,52 %": two decimals, any damage at least 0,01.
std::string ShareText(std::int64_t part, std::int64_t whole) {
  // `whole` must not be 0; FileCell leaves the cell blank in that case.
  double percent = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  // One block of a million is 0.0001 %, which two decimals would show as no damage at all.
  if (part > 0) percent = std::max(percent, 0.01);
  std::string text = fmt::format("{:.2f} %", percent);
  // A decimal comma in Russian, a point in English.
  if (check::CurrentLanguage() == check::kRussian) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

}  // namespace

std::string DamagedFramesText(std::int64_t count) {
  return fmt::format(
      "{} {}", count,
      CountWords("повреждённый кадр", "повреждённых кадров", Mark("повреждённых кадра"), count));
}

std::string DropHeading(const DropResult& drop) {
  // The pattern comes from the catalogue at run time, so fmt cannot check it when compiling: a
  // translation has to keep the same placeholders.
  std::string heading = fmt::format(fmt::runtime(Tr("Проверка {}")), drop.number);
  switch (drop.state) {
    case DropState::kWaiting:
      // A waiting drop counts the paths it was given, and returns before the count of files and
      // the log.
      return heading + fmt::format(fmt::runtime(Tr(" — ждёт: {} {}")), drop.paths.size(),
                                   CountWords("путь", "путей", Mark("пути"),
                                              static_cast<std::int64_t>(drop.paths.size())));
    case DropState::kRunning:
      heading += Tr(" — идёт");
      break;
    case DropState::kStopped:
      heading += Tr(" — остановлена");
      break;
    case DropState::kDone:
      break;
  }
  const auto files = static_cast<std::int64_t>(drop.files.size());
  heading += fmt::format(" — {} {}", files, CountWords("файл", "файлов", Mark("файла"), files));
  if (!drop.log.empty()) heading += Tr(", отчёт ") + drop.log;
  return heading;
}

std::string VerdictText(const FileResult& file) {
  // Being stopped outranks the status, here and in VerdictDetail.
  if (file.stopped) return Tr("проверка прервана");
  switch (file.status) {
    case check::PathStatus::kMissing:
    case check::PathStatus::kUnopened:
    case check::PathStatus::kNotAFile:
    case check::PathStatus::kEmptyFolder:
      return Tr("не прочитан: ") + file.reason;
    case check::PathStatus::kPartlyRead:
      return Tr("прочитан не до конца: ") + file.reason;
    case check::PathStatus::kNoFrames:
      return Tr(check::kNoFramesText);
    case check::PathStatus::kChecked:
      break;
  }
  // Comes before the count of damage, so that a file whose format is not checked is not reported
  // as free of errors.
  if (!file.unchecked.empty()) return Tr("формат не проверяется");
  if (file.damaged_frames > 0) return DamagedFramesText(file.damaged_frames);
  return Tr("без ошибок");
}

std::string VerdictDetail(const FileResult& file) {
  if (file.stopped) {
    return fmt::format(fmt::runtime(Tr("проверка прервана: прочитано {} из {} байт")),
                       file.bytes_read, file.size);
  }
  if (file.status == check::PathStatus::kPartlyRead) {
    return fmt::format(fmt::runtime(Tr("прочитан не до конца ({} из {} байт): {}")),
                       file.bytes_read, file.size, file.reason);
  }
  // Tied to the checked status as in VerdictText, so the tool tip does not explain another verdict
  // than the cell's.
  if (file.status == check::PathStatus::kChecked && !file.unchecked.empty()) {
    return file.unchecked;
  }
  return VerdictText(file);
}

std::string FileCell(const FileResult& file, FileColumn column) {
  // For the other statuses the counts stay blank, as a 0 would read like a result.
  const bool read = file.status == check::PathStatus::kChecked ||
                    file.status == check::PathStatus::kPartlyRead ||
                    file.status == check::PathStatus::kNoFrames;
  switch (column) {
    case FileColumn::kName:
      return file.path;
    case FileColumn::kVerdict:
      return VerdictText(file);
    case FileColumn::kFrames:
      return read ? std::to_string(file.frames) : std::string();
    case FileColumn::kDamaged:
      return read ? std::to_string(file.damaged_frames) : std::string();
    case FileColumn::kShare:
      // Without video blocks there is no share, and the division would be by zero.
      if (file.video_blocks == 0) return {};
      return ShareText(file.damaged_blocks, file.video_blocks);
    case FileColumn::kFormats: {
      std::string formats;
      for (const std::string_view name : file.formats) {
        if (!formats.empty()) formats += ", ";
        formats += name;
      }
      return formats;
    }
    case FileColumn::kDuration:
      break;
  }
  return file.frames > 0 ? DurationText(file.seconds) : std::string();
}

std::string FrameCell(const DamagedFrame& frame, FrameColumn column) {
  switch (column) {
    case FrameColumn::kNumber:
      return std::to_string(frame.number);
    case FrameColumn::kPosition:
      return check::PositionTimecode(frame.number, *frame.format);
    case FrameColumn::kTimecode:
      // An empty timecode means the frame has none, and the cell says so in words.
      return frame.timecode[0] != '\0' ? std::string(frame.timecode.data()) : Tr("нет");
    case FrameColumn::kBlocks:
      return fmt::format(fmt::runtime(Tr("{} из {}")), frame.damaged_blocks, frame.video_blocks);
    case FrameColumn::kSta:
      break;
  }
  std::string kinds;
  // Bit n of the mask stands for STA value n, and 0 is left out: a mask of 0x0404 has bits 2 and
  // 10 and gives "02h 0Ah".
  for (int sta = 1; sta < 16; ++sta) {
    if ((frame.sta_kinds & (1u << sta)) == 0) continue;
    if (!kinds.empty()) kinds += ' ';
    kinds += fmt::format("0{:X}h", sta);
  }
  return kinds;
}

// --- Lanes ---------------------------------------------------------------------------------

namespace {

// The frames [first, end) column `c` of `columns` shows: those whose place n × columns / frames
// falls in it, or, where the file is shorter than the widget, the one frame under it.
std::pair<std::int64_t, std::int64_t> FramesOfColumn(std::int64_t c, std::int64_t frames,
                                                     std::int64_t columns) {
  // Frames repeat over columns: with 3 frames in 10 columns, columns 0 to 3 show frame 0, 4 to 6
  // frame 1, and 7 to 9 frame 2.
  if (frames < columns) {
    const std::int64_t frame = c * frames / columns;
    return {frame, frame + 1};
  }
  // Both bounds round up, so each column ends where the next begins and no frame is lost or
  // counted twice: 10 frames in 4 columns give [0,3), [3,5), [5,8), [8,10).
  return {(c * frames + columns - 1) / columns, ((c + 1) * frames + columns - 1) / columns};
}

}  // namespace

// Rounds up for a short file and down for a long one, to match FramesOfColumn: of 3 frames in 10
// columns frame 1 starts at column 4, and of 10 frames in 4 columns frame 7 is in column 2. It
// counts by file.frames while SummarizeLanes counts the trace, so the two agree only where those
// lengths do.
int ColumnOfFrame(const FileResult& file, std::int64_t number, int columns) {
  columns = std::max(columns, 1);
  const std::int64_t frames = std::max<std::int64_t>(file.frames, 1);
  // The first column the frame is drawn in (FramesOfColumn).
  const std::int64_t column =
      frames < columns ? (number * columns + frames - 1) / frames : number * columns / frames;
  // A number past the last frame lands in the last column, so the result can index a summary of
  // `columns` entries.
  return static_cast<int>(std::clamp<std::int64_t>(column, 0, columns - 1));
}

std::vector<LaneColumn> SummarizeLanes(const FileResult& file, int columns) {
  // At least one column, as the width is divided by.
  columns = std::max(columns, 1);
  std::vector<LaneColumn> summary(static_cast<std::size_t>(columns));
  const auto frames = static_cast<std::int64_t>(file.trace.size());
  if (frames == 0) return summary;
  for (std::int64_t c = 0; c < columns; ++c) {
    // The frames whose place falls in the column; a file shorter than the widget gives each
    // column the frame under it, so that a frame is as wide as its share of the widget.
    const auto [first, end] = FramesOfColumn(c, frames, columns);
    LaneColumn& column = summary[static_cast<std::size_t>(c)];
    column.any_frame = true;
    for (std::int64_t n = first; n < end; ++n) {
      const FrameTrace& trace = file.trace[static_cast<std::size_t>(n)];
      // The largest value, not the mean: one bad frame among hundreds in a column must stay
      // visible. The marks are joined for the same reason.
      column.video = std::max(column.video, trace.video);
      column.even = std::max(column.even, trace.even);
      column.odd = std::max(column.odd, trace.odd);
      column.audio = std::max(column.audio, trace.audio);
      column.marks |= trace.marks;
    }
  }
  // Goes backwards so that the last write to a column is its earliest damaged frame. In a short
  // file only the first of a frame's columns gets it.
  for (int d = static_cast<int>(file.damaged.size()) - 1; d >= 0; --d) {
    summary[static_cast<std::size_t>(ColumnOfFrame(file, file.damaged[d].number, columns))]
        .first_damaged = d;
  }
  return summary;
}

int NearestDamaged(const FileResult& file, int column, int columns) {
  if (file.damaged.empty()) return -1;
  columns = std::max(columns, 1);
  // The frame at the column's middle, found among the damaged ones by its number.
  const double frames = static_cast<double>(std::max<std::int64_t>(file.frames, 1));
  // Half a column is added to aim at its middle: column 5 of 10 over 1000 frames gives frame 550.
  const auto middle = static_cast<std::int64_t>((column + 0.5) * frames / columns);
  // The binary search needs the damaged list in rising order of frame number.
  const auto after = std::lower_bound(
      file.damaged.begin(), file.damaged.end(), middle,
      [](const DamagedFrame& frame, std::int64_t number) { return frame.number < number; });
  // Before the first or past the last damaged frame the end one is taken; after these two tests
  // both neighbours exist.
  if (after == file.damaged.begin()) return 0;
  if (after == file.damaged.end()) return static_cast<int>(file.damaged.size()) - 1;
  const auto before = after - 1;
  // A tie goes to the earlier frame: for 550 between 500 and 600, both 50 away, 500 is chosen.
  const bool nearer_before = middle - before->number <= after->number - middle;
  return static_cast<int>((nearer_before ? before : after) - file.damaged.begin());
}

}  // namespace ui
