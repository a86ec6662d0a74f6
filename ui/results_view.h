// What the results view shows whichever toolkit draws it: the rows of the drops' table and
// their texts, the damaged frames' cells, and the damage over time of one file summed up per
// column of the widget, so that a paint does work in the widget's width, not the file's length.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/language.h"
#include "ui/results.h"

namespace ui {

// The table of the drops' files, a column each; the titles in Russian, shown through check::Tr.
enum class FileColumn { kName, kVerdict, kFrames, kDamaged, kShare, kFormats, kDuration };
inline constexpr std::array<const char*, 7> kFileColumnTitles = {
    check::Mark("Файл"),
    check::Mark("Итог"),
    check::Mark("Кадров"),
    check::Mark("Повреждённых"),
    check::Mark("Доля повреждённых блоков"),
    check::Mark("Формат"),
    check::Mark("Длительность")};

// One row of the table: a drop's heading (file < 0) or one of its files. The latest drop first.
struct TableRow {
  int drop = 0;  // in Results::drops()
  int file = -1;
  friend bool operator==(const TableRow&, const TableRow&) = default;
};
std::vector<TableRow> TableRows(const Results& results);

// "Проверка 2 — 3 файла, отчёт <log>", or that it waits, goes on, or was stopped.
std::string DropHeading(const DropResult& drop);
// What became of a file in a few words; and whole, in the log's words where it has them (the
// cell's tool tip).
std::string VerdictText(const FileResult& file);
std::string VerdictDetail(const FileResult& file);
// The cell of `column`; the name whole (a toolkit cuts it to its room).
std::string FileCell(const FileResult& file, FileColumn column);
// "1 повреждённый кадр", "2 повреждённых кадра", "5 повреждённых кадров".
std::string DamagedFramesText(std::int64_t count);

// The list of a file's damaged frames, a column each.
enum class FrameColumn { kNumber, kPosition, kTimecode, kBlocks, kSta };
inline constexpr std::array<const char*, 5> kFrameColumnTitles = {
    check::Mark("Кадр"), check::Mark("Позиция"), check::Mark("Таймкод"),
    check::Mark("Повреждено блоков"), check::Mark("Виды STA")};
std::string FrameCell(const DamagedFrame& frame, FrameColumn column);

// The lanes of the damage over time, top to bottom.
enum class Lane { kRecordings, kTcJumps, kVideo, kEven, kOdd, kAudio };
inline constexpr std::array<const char*, 6> kLaneTitles = {
    check::Mark("Начала записей"), check::Mark("Скачки TC"), check::Mark("Видео"),
    check::Mark("Чётные"),         check::Mark("Нечётные"),  check::Mark("Звук")};

// What one column of the widget gathers of its frames: the worst of each lane, its marks, and
// its first damaged frame.
struct LaneColumn {
  bool any_frame = false;
  int first_damaged = -1;  // in FileResult::damaged; -1: none
  // The lanes' shares of 255 (FrameTrace), and the marks of any frame.
  std::uint8_t video = 0, even = 0, odd = 0, audio = 0, marks = 0;
};
// The file's frames spread evenly over `columns` columns (at least 1).
std::vector<LaneColumn> SummarizeLanes(const FileResult& file, int columns);
// The column frame `number` falls in.
int ColumnOfFrame(const FileResult& file, std::int64_t number, int columns);
// The damaged frame (its index in FileResult::damaged) nearest to the middle of `column`, -1
// when the file has none.
int NearestDamaged(const FileResult& file, int column, int columns);

}  // namespace ui
