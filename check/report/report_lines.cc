// Report line texts. The fixed texts are kept here in UTF-8, each line's pattern in the
// language spoken, and converted to the report's encoding as lines are built; lines are few
// next to the frames read.
#include "check/report/report_lines.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "check/report/uint128.h"
#include "dv/format_info.h"
#include "platform/os/locale.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"

namespace check {
namespace {

using Int128 = UInt128;

Int128 Pow10(int n) {
  Int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// num / den rounded half away from zero; num >= 0, den > 0.
Int128 DivideRounded(Int128 num, Int128 den) { return (2 * num + den) / (2 * den); }

std::string ToDecimal(Int128 value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<std::uint64_t>(value % 10)));
    value /= 10;
  } while (value > 0);
  return digits;
}

std::atomic<LogEncoding> log_encoding{LogEncoding::kCp1251};

// A text of the program's (UTF-8) as report bytes.
std::string Fixed(std::string_view utf8) {
  return log_encoding.load() == LogEncoding::kUtf8 ? std::string(utf8) : Utf8ToCp1251(utf8);
}

// Text from outside the program (a file name, the OS's words) as report bytes: a control
// character in it, which a line may not hold, as "?" - also in text that is not UTF-8, passed
// on as its own bytes.
std::string OutsideText(std::string_view utf8) {
  std::string bytes = Fixed(utf8);
  std::replace_if(
      bytes.begin(), bytes.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); },
      '?');
  return bytes;
}

// A line from the pattern of the language spoken (its {0}, {1}... the arguments, which are
// numbers or report bytes already).
template <typename... Args>
std::string Line(const char* pattern, const Args&... args) {
  return fmt::format(fmt::runtime(Fixed(pattern)), args...);
}

// A count as the plural rules take it; counts are never negative.
std::uint64_t Count(std::int64_t n) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
}

std::string SummaryLine(SummaryCounts counts, const char* pattern, std::string_view decimal_point) {
  return Line(pattern, counts.whole, counts.with_errors,
              Percentage(counts.with_errors, counts.whole, decimal_point));
}

}  // namespace

std::string PositionTimecode(std::int64_t n) {
  return fmt::format("{:02}:{:02}:{:02}:{:02}", n / 90000, n / 1500 % 60, n / 25 % 60, n % 25);
}

std::string PositionTimecode(std::int64_t n, const dv::Format& format) {
  const dv::FrameRate rate = format.rate;
  const auto fps = (rate.numerator + rate.denominator - 1) / rate.denominator;
  const bool drop_frame = rate.denominator != 1;
  const dv::Timecode tc = dv::TimecodeOfNumber(n, fps, drop_frame);
  return fmt::format(FMT_COMPILE("{:02}:{:02}:{:02}{}{:02}"), tc.hours, tc.minutes, tc.seconds,
                     drop_frame ? ';' : ':', tc.frames);
}

std::string Percentage(std::int64_t part, std::int64_t whole, std::string_view decimal_point) {
  // Exact rational arithmetic: every decimal tie stays a tie (3 in 64000 is 0.0046875 and
  // gives 0.004688), which binary doubles would miss.
  const Int128 num = Int128(static_cast<std::uint64_t>(part)) * 100;
  const Int128 den = static_cast<std::uint64_t>(whole);
  Int128 millionths = 0;
  if (num > 0) {
    // e: the decimal exponent of the leading digit, 10^e <= num/den < 10^(e+1).
    int e = 0;
    while (num >= den * Pow10(e + 1)) ++e;
    while (num * Pow10(-e) < den) --e;
    // The value to 18 significant digits, as q × 10^(e-17).
    const Int128 q =
        e <= 17 ? DivideRounded(num * Pow10(17 - e), den) : DivideRounded(num, den * Pow10(e - 17));
    const int dropped = 11 - e;  // digits of q below the sixth decimal
    if (dropped <= 0) {
      millionths = q * Pow10(-dropped);
    } else if (dropped <= 19) {
      millionths = DivideRounded(q, Pow10(dropped));
    }  // else below half a millionth
  }
  return fmt::format("{}{}{:06}", ToDecimal(millionths / 1000000), decimal_point,
                     static_cast<std::uint64_t>(millionths % 1000000));
}

std::string ReportDecimalPoint() { return Fixed(os::DecimalSeparator()); }

void SetLogEncoding(LogEncoding encoding) { log_encoding.store(encoding); }

LogEncoding CurrentLogEncoding() { return log_encoding.load(); }

LogEncoding DefaultLogEncoding(std::string_view language) {
  return language == kRussian ? LogEncoding::kCp1251 : LogEncoding::kUtf8;
}

std::string PathForReport(std::string_view path) { return OutsideText(path); }

std::string FileHeaderLine(std::string_view path) { return Line(TrLog("Файл {0}"), path); }

std::string FrameErrorLine(const FrameError& error, bool detailed) {
  const std::string timecode = error.recorded_timecode
                                   ? fmt::format(" (DV TC={})", *error.recorded_timecode)
                                   : fmt::format(" ({})", Fixed(TrLog("нет DV TC")));
  const std::string position = PositionTimecode(error.frame_number, *error.format);
  return fmt::format(
      " {}",
      Line(detailed ? TrLog("Обнаружена ошибка в кадре {0} / {1}{2} Ошибочных {3} из {4} "
                            "блоков. Виды ошибок:")
                    : TrLog("Обнаружена ошибка в кадре {0} / {1}{2} Ошибочных {3} из {4} "
                            "блоков"),
           error.frame_number, position, timecode, error.damaged_blocks, error.video_blocks));
}

std::string StaCountLine(int sta, std::uint32_t count) {
  return fmt::format("  STA = 0{:X}h", sta) + Line(TrLog("; ошибок - {0}"), count);
}

std::string LostBlocksLine(std::uint32_t count) {
  return fmt::format("  {}", Line(TrLog("не прочитано блоков - {0}"), count));
}

std::string CleanFileLine(std::string_view path) {
  return Line(TrLog("Файл {0} - нет ошибок"), path);
}

std::string ReasonForReport(std::error_code error) { return OutsideText(os::ErrorText(error)); }

std::string_view NotAFileWords(FileKind kind) {
  // A folder is walked, so one left alone held nothing to check.
  if (kind == FileKind::kFolder) return TrLog("папка без файлов для проверки");
  return NotAFileText(kind);
}

std::string NotAFileReason(FileKind kind, std::error_code os_error) {
  return os_error ? ReasonForReport(os_error) : Fixed(NotAFileWords(kind));
}

std::string EmptyFolderLine(std::string_view path) {
  return Line(TrLog("Папка {0} - нет файлов для проверки"), path);
}

std::string UnopenedFileLine(std::string_view path, std::string_view reason) {
  return Line(TrLog("Файл {0} - не удалось открыть: {1}"), path, reason);
}

std::string PartlyReadFileLine(std::string_view path, PartRead part, std::string_view reason) {
  return Line(TrNLog("Файл {0} - прочитан не до конца ({1} из {2} байт): {3}",
                     "Файл {0} - прочитан не до конца ({1} из {2} байт): {3}", Count(part.size)),
              path, part.bytes_read, part.size, reason);
}

std::string InterruptedFileLine(std::string_view path, PartRead part) {
  return Line(TrNLog("Файл {0} - проверка прервана: прочитано {1} из {2} байт",
                     "Файл {0} - проверка прервана: прочитано {1} из {2} байт", Count(part.size)),
              path, part.bytes_read, part.size);
}

std::string InterruptedLine() { return Fixed(TrLog("Проверка прервана")); }

std::string UncheckedFramesText(std::span<const UncheckedCount> counts) {
  std::string found;
  for (const UncheckedCount& count : counts) {
    if (!found.empty()) found += ", ";
    found +=
        fmt::format(fmt::runtime(TrNLog("{0} кадров {1}", "{0} кадров {1}", Count(count.frames))),
                    count.frames, count.format);
  }
  return fmt::format(
      fmt::runtime(TrLog("найдено {0}, не проверены: проверяются только кадры DV25 625/50 (все "
                         "форматы: allformats=1 в файле настроек или --all-formats)")),
      found);
}

std::string UncheckedFileLine(std::string_view path, std::span<const UncheckedCount> counts) {
  return Line(TrLog("Файл {0} - {1}"), path, Fixed(UncheckedFramesText(counts)));
}

std::string NoFramesFileLine(std::string_view path) {
  return Line(TrLog("Файл {0} - {1}"), path, Fixed(TrLog(kNoFramesText)));
}

std::string DurationLine(std::string_view path, std::int64_t frame_count,
                         const dv::Format& format) {
  return Line(TrNLog("Файл {0}. Длительность - {1} кадров ({2})",
                     "Файл {0}. Длительность - {1} кадров ({2})", Count(frame_count)),
              path, frame_count, PositionTimecode(frame_count, format));
}

std::string SummaryHeading() { return Fixed(TrLog("ИТОГО ОБРАБОТАНО:")); }

std::string FilesSummaryLine(SummaryCounts files, std::string_view decimal_point) {
  return SummaryLine(files,
                     TrNLog("{0} файлов. Из них {1} содержат ошибки ({2}%)",
                            "{0} файлов. Из них {1} содержат ошибки ({2}%)", Count(files.whole)),
                     decimal_point);
}

std::string FramesSummaryLine(SummaryCounts frames, std::string_view decimal_point) {
  return SummaryLine(frames,
                     TrNLog("{0} кадров. Из них {1} содержат ошибки ({2}%)",
                            "{0} кадров. Из них {1} содержат ошибки ({2}%)", Count(frames.whole)),
                     decimal_point);
}

std::string BlocksSummaryLine(SummaryCounts blocks, std::string_view decimal_point) {
  return SummaryLine(
      blocks,
      TrNLog("{0} DV макроблоков. Из них {1} содержат ошибки ({2}%)",
             "{0} DV макроблоков. Из них {1} содержат ошибки ({2}%)", Count(blocks.whole)),
      decimal_point);
}

}  // namespace check
