// The catalogue of report lines and the number rendering inside them. Every line is returned
// as the report's bytes, in the language spoken (platform/text/language.h) and the log's
// encoding, without the line end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "dv/format.h"
#include "dv/frame_analysis.h"
#include "platform/file_kind.h"
#include "platform/text/language.h"

namespace check {

// The report's bytes: Windows-1251 (each character it lacks as "?"), or UTF-8.
enum class LogEncoding { kCp1251, kUtf8 };
// The encoding of every line built from now on, by every thread.
void SetLogEncoding(LogEncoding encoding);
LogEncoding CurrentLogEncoding();
// A log's encoding unless told: Windows-1251 for Russian, as it has always been, UTF-8 for
// every other language, which Windows-1251 cannot write.
LogEncoding DefaultLogEncoding(std::string_view language);

// A plain 25 frames-per-second clock from the file's first frame: hh:mm:ss:ff, each field
// zero-padded to two digits; hours are not wrapped at 24.
std::string PositionTimecode(std::int64_t frame_number);
// The same at `format`'s frame rate: hh:mm:ss:ff with ff below 25, 30, 50 or 60; at a rate of
// 30000/1001 or 60000/1001 in drop-frame counting (the numbers 0 and 1, or 0 to 3, of each
// minute but every tenth skipped, so that the clock keeps to real time), written hh:mm:ss;ff.
// At 25 frames a second it is the plain clock above.
std::string PositionTimecode(std::int64_t frame_number, const dv::Format& format);

// part × 100 / whole with six decimals: the exact quotient taken to 18 significant digits,
// then the sixth decimal rounded half away from zero (1 in 512 gives 0.195313). `whole` > 0,
// `part` >= 0.
std::string Percentage(std::int64_t part, std::int64_t whole, std::string_view decimal_point);

// The user's decimal separator, as report bytes.
std::string ReportDecimalPoint();

// `path` in the lines below is already in report bytes (see PathForReport): in Windows-1251
// with "?" for each character it lacks and for each control character (C0 and DEL), which
// a name may hold but a line may not - a CR LF in it would forge lines of its own.
std::string PathForReport(std::string_view path);

std::string FileHeaderLine(std::string_view path);

struct FrameError {
  std::int64_t frame_number;
  std::optional<std::string_view> recorded_timecode;  // nullopt: the frame carries none
  std::uint32_t damaged_blocks;
  std::uint32_t video_blocks;
  const dv::Format* format = &dv::kDv25_625;  // the frame's, whose rate the position is at
};
std::string FrameErrorLine(const FrameError& error, bool detailed);
std::string StaCountLine(int sta, std::uint32_t count);
// After a damaged frame's STA lines: its video blocks not in the file at their places (a hole,
// a misread block ID, a frame cut short), which no STA tells.
std::string LostBlocksLine(std::uint32_t count);
std::string CleanFileLine(std::string_view path);

// The OS's reason for a failure, in the user's language, as report bytes (control characters
// as "?", as in a path).
std::string ReasonForReport(std::error_code error);

// What a path that is no regular file names, in words (UTF-8) for the user: "не обычный файл,
// а канал (FIFO)"; for a folder, that it holds nothing to check.
std::string_view NotAFileWords(FileKind kind);
// Why a path was not read, as report bytes: the OS's reason when it could not look (or list a
// folder), else what the path names.
std::string NotAFileReason(FileKind kind, std::error_code os_error);

// A folder that holds no entry to check: said so, in place of any line for a file.
std::string EmptyFolderLine(std::string_view path);

// A file that could not be opened, and one whose reading failed after `bytes_read` of its
// `size` bytes: each in place of the clean file line, with the OS's reason.
std::string UnopenedFileLine(std::string_view path, std::string_view reason);
struct PartRead {
  std::int64_t bytes_read;
  std::int64_t size;
};
std::string PartlyReadFileLine(std::string_view path, PartRead part, std::string_view reason);
// The last line of a check interrupted (a signal, the console closed, the session ended): while
// a file was read, how far the check had come in it, every byte before that read; between
// files, that it was interrupted.
std::string InterruptedFileLine(std::string_view path, PartRead part);
std::string InterruptedLine();
// A file holding frames of formats the report does not check: how many of each, in place of the
// clean file line.
struct UncheckedCount {
  std::string_view format;
  std::int64_t frames;
};
std::string UncheckedFileLine(std::string_view path, std::span<const UncheckedCount> counts);
// The same line's words after the path, in UTF-8, for a front end to show.
std::string UncheckedFramesText(std::span<const UncheckedCount> counts);
// A file read whole in which no frame of any DV format was found (an empty file among them):
// in place of the clean file line.
std::string NoFramesFileLine(std::string_view path);
// The same line's words after the path, in UTF-8, in Russian: Tr gives them in the language
// spoken.
inline constexpr const char* kNoFramesText = Mark("кадров DV не найдено");
std::string DurationLine(std::string_view path, std::int64_t frame_count,
                         const dv::Format& format = dv::kDv25_625);
std::string SummaryHeading();

struct SummaryCounts {
  std::int64_t whole;
  std::int64_t with_errors;
};
std::string FilesSummaryLine(SummaryCounts files, std::string_view decimal_point);
std::string FramesSummaryLine(SummaryCounts frames, std::string_view decimal_point);
std::string BlocksSummaryLine(SummaryCounts blocks, std::string_view decimal_point);

}  // namespace check
