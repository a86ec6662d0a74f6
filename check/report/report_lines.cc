// Report line texts. The fixed texts are kept here in UTF-8 and converted to the report's
// Windows-1251 as lines are built; lines are few next to the frames read.
#include "check/report/report_lines.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>

#include "check/report/uint128.h"
#include "dv/format_info.h"
#include "platform/os/locale.h"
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

std::string Fixed(std::string_view utf8) { return Utf8ToCp1251(utf8); }

// Text from outside the program (a file name, the OS's words) as report bytes: a control
// character in it, which a line may not hold, as "?" - also in text that is not UTF-8, passed
// on as its own bytes.
std::string OutsideText(std::string_view utf8) {
  std::string bytes = Utf8ToCp1251(utf8);
  std::replace_if(
      bytes.begin(), bytes.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); },
      '?');
  return bytes;
}

std::string SummaryLine(SummaryCounts counts, std::string_view what,
                        std::string_view decimal_point) {
  return fmt::format("{}{}{}{}{}%)", counts.whole, Fixed(what), counts.with_errors,
                     Fixed(" содержат ошибки ("),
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

std::string ReportDecimalPoint() { return Utf8ToCp1251(os::DecimalSeparator()); }

std::string PathForReport(std::string_view path) { return OutsideText(path); }

std::string FileHeaderLine(std::string_view path) {
  return fmt::format("{}{}", Fixed("Файл "), path);
}

std::string FrameErrorLine(const FrameError& error, bool detailed) {
  const std::string timecode = error.recorded_timecode
                                   ? fmt::format(" (DV TC={})", *error.recorded_timecode)
                                   : Fixed(" (нет DV TC)");
  return fmt::format("{}{} / {}{}{}{}{}{}{}", Fixed(" Обнаружена ошибка в кадре "),
                     error.frame_number, PositionTimecode(error.frame_number, *error.format),
                     timecode, Fixed(" Ошибочных "), error.damaged_blocks, Fixed(" из "),
                     error.video_blocks, Fixed(detailed ? " блоков. Виды ошибок:" : " блоков"));
}

std::string StaCountLine(int sta, std::uint32_t count) {
  return fmt::format("  STA = 0{:X}h{}{}", sta, Fixed("; ошибок - "), count);
}

std::string LostBlocksLine(std::uint32_t count) {
  return fmt::format("{}{}", Fixed("  не прочитано блоков - "), count);
}

std::string CleanFileLine(std::string_view path) {
  return fmt::format("{}{}{}", Fixed("Файл "), path, Fixed(" - нет ошибок"));
}

std::string ReasonForReport(std::error_code error) { return OutsideText(os::ErrorText(error)); }

std::string_view NotAFileWords(FileKind kind) {
  // A folder is walked, so one left alone held nothing to check.
  if (kind == FileKind::kFolder) return "папка без файлов для проверки";
  return NotAFileText(kind);
}

std::string NotAFileReason(FileKind kind, std::error_code os_error) {
  return os_error ? ReasonForReport(os_error) : Fixed(NotAFileWords(kind));
}

std::string EmptyFolderLine(std::string_view path) {
  return fmt::format("{}{}{}", Fixed("Папка "), path, Fixed(" - нет файлов для проверки"));
}

std::string UnopenedFileLine(std::string_view path, std::string_view reason) {
  return fmt::format("{}{}{}{}", Fixed("Файл "), path, Fixed(" - не удалось открыть: "), reason);
}

std::string PartlyReadFileLine(std::string_view path, PartRead part, std::string_view reason) {
  return fmt::format("{}{}{}{}{}{}{}{}", Fixed("Файл "), path, Fixed(" - прочитан не до конца ("),
                     part.bytes_read, Fixed(" из "), part.size, Fixed(" байт): "), reason);
}

std::string InterruptedFileLine(std::string_view path, PartRead part) {
  return fmt::format("{}{}{}{}{}{}{}", Fixed("Файл "), path,
                     Fixed(" - проверка прервана: прочитано "), part.bytes_read, Fixed(" из "),
                     part.size, Fixed(" байт"));
}

std::string InterruptedLine() { return Fixed("Проверка прервана"); }

std::string UncheckedFramesText(std::span<const UncheckedCount> counts) {
  std::string found;
  for (const UncheckedCount& count : counts) {
    if (!found.empty()) found += ", ";
    found += fmt::format("{} кадров {}", count.frames, count.format);
  }
  return fmt::format(
      "найдено {}, не проверены: проверяются только кадры DV25 625/50 (все форматы: "
      "allformats=1 в файле настроек или --all-formats)",
      found);
}

std::string UncheckedFileLine(std::string_view path, std::span<const UncheckedCount> counts) {
  return fmt::format("{}{}{}{}", Fixed("Файл "), path, Fixed(" - "),
                     Fixed(UncheckedFramesText(counts)));
}

std::string NoFramesFileLine(std::string_view path) {
  return fmt::format("{}{}{}{}", Fixed("Файл "), path, Fixed(" - "), Fixed(kNoFramesText));
}

std::string DurationLine(std::string_view path, std::int64_t frame_count,
                         const dv::Format& format) {
  return fmt::format("{}{}{}{}{}{})", Fixed("Файл "), path, Fixed(". Длительность - "), frame_count,
                     Fixed(" кадров ("), PositionTimecode(frame_count, format));
}

std::string SummaryHeading() { return Fixed("ИТОГО ОБРАБОТАНО:"); }

std::string FilesSummaryLine(SummaryCounts files, std::string_view decimal_point) {
  return SummaryLine(files, " файлов. Из них ", decimal_point);
}

std::string FramesSummaryLine(SummaryCounts frames, std::string_view decimal_point) {
  return SummaryLine(frames, " кадров. Из них ", decimal_point);
}

std::string BlocksSummaryLine(SummaryCounts blocks, std::string_view decimal_point) {
  return SummaryLine(blocks, " DV макроблоков. Из них ", decimal_point);
}

}  // namespace check
