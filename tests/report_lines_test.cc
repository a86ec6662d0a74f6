// Number rendering, the line catalogue's bytes, the report's text encoding and the log's name.
#include "check/report/report_lines.h"

#include <gtest/gtest.h>

#include <clocale>

#ifdef _WIN32
#include <windows.h>
#endif

#include "check/report/report_log.h"
#include "platform/os/paths.h"
#include "platform/text/text_encoding.h"

namespace {

using check::Utf8ToCp1251;

// Positions count from zero at 25 frames a second, so 24 is the last frame of the first second and
// 25 opens the next. The largest case can be followed by hand: 2^33 + 7 = 8589934599 frames are
// 343597383 seconds and 24 frames, and those seconds are 95443 hours, 43 minutes and 3 seconds.
TEST(PositionTimecode, TwentyFiveFramesASecondAndHoursUnwrapped) {
  const struct {
    std::int64_t frame;
    const char* text;
  } cases[] = {
      {0, "00:00:00:00"},
      {24, "00:00:00:24"},
      {25, "00:00:01:00"},
      {1500, "00:01:00:00"},
      {90000, "01:00:00:00"},
      {25 * 90000, "25:00:00:00"},                      // not wrapped at 24
      {1000 * 90000 + 1, "1000:00:00:01"},              // hours grow past two digits
      {(std::int64_t{1} << 33) + 7, "95443:43:03:24"},  // beyond 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(check::PositionTimecode(c.frame), c.text) << c.frame;
}

// Six decimals of a percentage amount to part * 10^8 / whole rounded to a whole number of
// millionths: 1 in 200000000 gives exactly 0.5 and goes up to 1, while 1 in 200000001 falls short
// and gives 0. In the rows with a part near INT64_MAX, that product would overflow 64 bits.
TEST(Percentage, SixDecimalsTiesAwayFromZero) {
  const struct {
    std::int64_t part, whole;
    const char* text;
  } cases[] = {
      {1, 3, "33.333333"},
      {2, 3, "66.666667"},
      {0, 5, "0.000000"},
      {5, 5, "100.000000"},
      {1, 512, "0.195313"},        // exactly 0.1953125: the tie goes away from zero
      {3, 64000, "0.004688"},      // exactly 0.0046875, which a binary double misses
      {1, 64000000, "0.000002"},   // 0.0000015625
      {1, 200000000, "0.000001"},  // exactly 0.0000005
      {1, 200000001, "0.000000"},  // just under half a millionth
      {1, 7, "14.285714"},
      {3, 25920, "0.011574"},
      {INT64_MAX, INT64_MAX, "100.000000"},
      {1, INT64_MAX, "0.000000"},
      {INT64_MAX / 3, INT64_MAX, "33.333333"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check::Percentage(c.part, c.whole, "."), c.text) << c.part << " in " << c.whole;
  }
  // The decimal separator is the caller's text; the digits do not depend on it.
  EXPECT_EQ(check::Percentage(1, 3, ","), "33,333333");
}

// A character without a Windows-1251 code costs one question mark however many UTF-8 bytes it
// took: the two-byte é and the four-byte emoji give one each. Invalid input is judged as a whole
// string, so one bad byte is enough for the rest to be passed on unconverted.
TEST(Utf8ToCp1251, Cases) {
  const struct {
    const char* what;
    std::string utf8;
    std::string cp1251;
  } cases[] = {
      {"ASCII", "/tmp/a b.dv", "/tmp/a b.dv"},
      {"Cyrillic", "Файл ёЁ", "\xD4\xE0\xE9\xEB \xB8\xA8"},
      {"Windows-1251 punctuation", "\xE2\x80\x94\xE2\x84\x96\xE2\x82\xAC", "\x97\xB9\x88"},
      {"characters it lacks become ?", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xA5", "?t? ?"},
      {"invalid UTF-8 goes in raw", "caf\xE9 \xD4\xE0\xE9\xEB", "caf\xE9 \xD4\xE0\xE9\xEB"},
      {"truncated sequence goes in raw", "a\xD0", "a\xD0"},
      {"overlong form goes in raw", "\xC0\xAF", "\xC0\xAF"},
      {"surrogate goes in raw", "\xED\xA0\x80", "\xED\xA0\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.what;
}

TEST(TerminalText, ControlsAndBytesThatAreNotUtf8Escaped) {
  const struct {
    const char* what;
    // A std::string, because the NUL case needs its length given: built from a bare literal, it
    // would end at "a".
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text as it is", "/v/Плёнка 1.dv", "/v/Плёнка 1.dv"},
      {"named escapes", "\a\b\t\n\v\f\r", R"(\a\b\t\n\v\f\r)"},
      {"other C0 controls and DEL in hex", "\x1B[2J\x7F\x01", R"(\x1b[2J\x7f\x01)"},
      {"NUL", std::string("a\0b", 3), R"(a\x00b)"},
      {"a C1 control byte by byte", "\xC2\x9B[31m", R"(\xc2\x9b[31m)"},
      {"bytes that are not UTF-8", "caf\xE9 \xED\xA0\x80", R"(caf\xe9 \xed\xa0\x80)"},
      {"a sequence cut short", "a\xD0", R"(a\xd0)"},
      // Doubled so that a name holding "\n" does not read as one holding a line feed; kept
      // where it separates the path and no name holds one.
      {"backslash", R"(a\b)", check::os::kPathSeparator == '\\' ? R"(a\b)" : R"(a\\b)"},
  };
  for (const auto& c : cases) EXPECT_EQ(check::TerminalText(c.text), c.shown) << c.what;
}

// Lets expected lines stand as readable UTF-8. The comparisons lean on Utf8ToCp1251, whose output
// is pinned to literal bytes in its own test above.
std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }

// The line functions take a path that PathForReport has already converted, and return text without
// a line end.
TEST(ReportLines, CatalogueBytes) {
  const std::string path = check::PathForReport("/v/Плёнка 1.dv");
  EXPECT_EQ(path, Cp("/v/Плёнка 1.dv"));
  EXPECT_EQ(check::FileHeaderLine(path), Cp("Файл /v/Плёнка 1.dv"));
  // Position and recorded timecode are independent: frame 1500 is 1500 / 25 = 60 seconds, hence
  // 00:01:00:00, while the DV TC is printed as given. The faulty blocks come before the total.
  const check::FrameError with_tc{1500, "10:20:30:04", 3, 1620};
  EXPECT_EQ(check::FrameErrorLine(with_tc, false),
            Cp(" Обнаружена ошибка в кадре 1500 / 00:01:00:00 (DV TC=10:20:30:04) Ошибочных 3 из "
               "1620 блоков"));
  // Without a recorded timecode the brackets say so instead of showing zeros. The true passed
  // below adds the closing heading for the kinds of errors.
  const check::FrameError without_tc{0, std::nullopt, 1620, 1620};
  EXPECT_EQ(check::FrameErrorLine(without_tc, true),
            Cp(" Обнаружена ошибка в кадре 0 / 00:00:00:00 (нет DV TC) Ошибочных 1620 из 1620 "
               "блоков. Виды ошибок:"));
  EXPECT_EQ(check::StaCountLine(1, 7), Cp("  STA = 01h; ошибок - 7"));
  // Ten tells the bases apart: the STA code is two upper-case hexadecimal digits, the count is
  // decimal.
  EXPECT_EQ(check::StaCountLine(10, 1), Cp("  STA = 0Ah; ошибок - 1"));
  EXPECT_EQ(check::StaCountLine(15, 1620), Cp("  STA = 0Fh; ошибок - 1620"));
  EXPECT_EQ(check::CleanFileLine(path), Cp("Файл /v/Плёнка 1.dv - нет ошибок"));
  EXPECT_EQ(check::DurationLine(path, 0),
            Cp("Файл /v/Плёнка 1.dv. Длительность - 0 кадров (00:00:00:00)"));
  EXPECT_EQ(check::DurationLine(path, 90001),
            Cp("Файл /v/Плёнка 1.dv. Длительность - 90001 кадров (01:00:00:01)"));
  EXPECT_EQ(check::SummaryHeading(), Cp("ИТОГО ОБРАБОТАНО:"));
  // The total comes first, then the number with errors; swapped, this would read 300%.
  EXPECT_EQ(check::FilesSummaryLine({3, 1}, "."),
            Cp("3 файлов. Из них 1 содержат ошибки (33.333333%)"));
  EXPECT_EQ(check::FramesSummaryLine({512, 1}, ","),
            Cp("512 кадров. Из них 1 содержат ошибки (0,195313%)"));
  // 3 * 100 / 6480 = 0.0462963, which rounds down.
  EXPECT_EQ(check::BlocksSummaryLine({6480, 3}, "."),
            Cp("6480 DV макроблоков. Из них 3 содержат ошибки (0.046296%)"));
}

// A name cannot forge report lines: its CR LF and the rest of its controls become "?", so its
// line stays one line whatever follows in the name.
TEST(PathForReport, ControlCharactersBecomeQuestionMarks) {
  // In valid UTF-8 a control costs one mark per character, so the two-byte U+0085 gives one. A
  // name that is not UTF-8 keeps its other bytes, such as \xE9, but still loses its controls.
  const struct {
    const char* what;
    std::string path;
    std::string bytes;
  } cases[] = {
      {"C0 controls and DEL", "a\tb\x1B[2Jc\x7F\x01", "a?b?[2Jc??"},
      {"NUL", std::string("a\0b", 3), "a?b"},
      {"CR LF", "x\r\n\xD0\x98", "x??\xC8"},
      {"in a name that is not UTF-8", "caf\xE9\r\n\x1B", "caf\xE9???"},
      {"C1 controls, which Windows-1251 lacks", "\xC2\x85\xC2\x9B", "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(check::PathForReport(c.path), c.bytes) << c.what;
  // Two CR LF pairs give four marks, the later pair two and the escape byte one; its "[2J" stays
  // as harmless text.
  const std::string forged =
      check::PathForReport("/v/a\r\n\r\nИТОГО ОБРАБОТАНО:\r\n1 файлов\x1B[2J.dv");
  EXPECT_EQ(check::CleanFileLine(forged),
            Cp("Файл /v/a????ИТОГО ОБРАБОТАНО:??1 файлов?[2J.dv - нет ошибок"));
}

#ifdef _WIN32
// The user's own formats, whatever the C library's locale: the test program is run once in
// each of these user locales (wine takes it from LC_ALL).
TEST(LogFileName, DateTimeTextFromTheUserLocale) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  ::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  const struct {
    const wchar_t* locale;
    const char* afternoon;  // 13:37:05 on 14 December 2024
    const char* midnight;   // the date alone
    const char* decimal_point;
  } cases[] = {
      {L"en-US", "C:\\logs\\quorvel - 12-14-2024 1-37-05 PM.log",
       "C:\\logs\\quorvel - 12-14-2024.log", "."},
      {L"ru-RU", "C:\\logs\\quorvel - 14.12.2024 13-37-05.log",
       "C:\\logs\\quorvel - 14.12.2024.log", ","},
  };
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from zero, so 124 and 11 mean December 2024.
  t.tm_year = 124, t.tm_mon = 11, t.tm_mday = 14, t.tm_hour = 13, t.tm_min = 37, t.tm_sec = 5;
  for (const auto& c : cases) {
    // The process has one user locale, so at most one row runs, and its return keeps the skip
    // below for locales without a row.
    if (std::wstring_view(name) != c.locale) continue;
    EXPECT_EQ(check::LogFileName("C:\\logs", t), c.afternoon);
    EXPECT_EQ(check::LogFileName("C:\\logs\\", t), c.afternoon);
    EXPECT_EQ(check::ReportDecimalPoint(), c.decimal_point);
    std::tm midnight = t;
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    EXPECT_EQ(check::LogFileName("C:\\logs", midnight), c.midnight);
    return;
  }
  GTEST_SKIP() << "no expectations for this user locale";
}
#else
TEST(LogFileName, DateTimeTextFromTheLocale) {
  // setlocale acts on the whole process, so the starting locale is set here rather than assumed.
  std::setlocale(LC_TIME, "C");
  std::tm t{};
  t.tm_year = 124, t.tm_mon = 11, t.tm_mday = 14, t.tm_hour = 13, t.tm_min = 37, t.tm_sec = 5;
  // The C locale writes 12/14/24: its "/" must not make folders of the name.
  EXPECT_EQ(check::LogFileName("/logs", t), "/logs/quorvel - 12-14-24 13-37-05.log");
  EXPECT_EQ(check::LogFileName("/logs/", t), "/logs/quorvel - 12-14-24 13-37-05.log");
  t.tm_hour = 0, t.tm_min = 0, t.tm_sec = 0;  // midnight to the second: the date alone
  EXPECT_EQ(check::LogFileName("/logs", t), "/logs/quorvel - 12-14-24.log");
  // One second past midnight brings the time back: it is dropped when hour, minute and second are
  // all zero.
  t.tm_sec = 1;
  EXPECT_EQ(check::LogFileName("/logs", t), "/logs/quorvel - 12-14-24 00-00-01.log");
  // A null result means the system lacks this locale; LC_TIME then stays as it was and the check
  // is left out.
  if (std::setlocale(LC_TIME, "ru_RU.UTF-8") != nullptr) {
    t.tm_hour = 13, t.tm_min = 37, t.tm_sec = 5;
    EXPECT_EQ(check::LogFileName("/logs", t), "/logs/quorvel - 14.12.2024 13-37-05.log");
  }
  // Restored for later tests in the same process. The EXPECT checks above carry on after a
  // failure, so this line is still reached; an ASSERT would return before it.
  std::setlocale(LC_TIME, "C");
}

#endif

}  // namespace
