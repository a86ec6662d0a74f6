// The languages: the plural rules a catalogue's header may hold, the built-in English catalogue
// against Russian, the report's lines in both with their plurals and encodings, the language
// kept in settings.ini, and --language over it.
#include "platform/text/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "check/report/report_lines.h"
#include "cli/language_option.h"
#include "platform/text/catalogue.h"
#include "platform/text/text_encoding.h"
#include "settings/settings.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_dv::kSep;
using testing_dv::Put;
using testing_dv::Slurp;
using testing_dv::TempDir;

// Speaks `language` with the log's default encoding for it while it lives; Russian after, as
// every other test expects.
class Speaking {
 public:
  explicit Speaking(std::string_view language) {
    EXPECT_TRUE(check::SetLanguage(language));
    check::SetLogEncoding(check::DefaultLogEncoding(language));
  }
  Speaking(const Speaking&) = delete;
  Speaking& operator=(const Speaking&) = delete;
  ~Speaking() {
    check::SetLanguage(check::kRussian);
    check::SetLogEncoding(check::LogEncoding::kCp1251);
  }
};

TEST(PluralIndex, RulesOfCatalogueHeaders) {
  const std::string_view english = "(n != 1)";
  const std::string_view russian =
      "(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)";
  const std::string_view polish =
      "(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<12 || n%100>14) ? 1 : 2)";
  const struct {
    std::uint64_t n;
    std::uint64_t english, russian, polish;
  } cases[] = {
      {0, 1, 2, 2},  {1, 0, 0, 0},  {2, 1, 1, 1},  {5, 1, 2, 2},   {11, 1, 2, 2},
      {12, 1, 2, 2}, {21, 1, 0, 2}, {22, 1, 1, 1}, {111, 1, 2, 2}, {1000001, 1, 0, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check::PluralIndex(english, c.n), c.english) << c.n;
    EXPECT_EQ(check::PluralIndex(russian, c.n), c.russian) << c.n;
    EXPECT_EQ(check::PluralIndex(polish, c.n), c.polish) << c.n;
  }
  EXPECT_EQ(check::PluralIndex("0", 7), 0u);
  EXPECT_EQ(check::PluralIndex("n/0 + n%0", 7), 0u);  // no trap
  EXPECT_EQ(check::PluralIndex("!n", 0), 1u);
  for (const std::string_view wrong : {"", "n !", "(n", "n ? 1", "m", "n != 1)"}) {
    EXPECT_FALSE(check::PluralIndex(wrong, 1).has_value()) << wrong;
  }
}

TEST(Catalogue, BytesThatAreNoCatalogueTranslateNothing) {
  const std::array<unsigned char, 28> zeros{};
  // The magic number, then 1000 strings whose tables lie beyond the bytes.
  std::array<unsigned char, 28> beyond{0xde, 0x12, 0x04, 0x95, 0, 0, 0, 0, 0xe8, 0x03};
  beyond[12] = 28;
  beyond[16] = 28;
  for (const auto& bytes :
       {std::span<const unsigned char>(zeros), std::span<const unsigned char>(beyond),
        std::span<const unsigned char>(beyond).first(10)}) {
    const check::Catalogue catalogue(bytes);
    EXPECT_TRUE(catalogue.empty());
    EXPECT_FALSE(catalogue.Find("Готово"));
  }
}

TEST(Language, EnglishBesideRussian) {
  EXPECT_EQ(check::CurrentLanguage(), "ru");
  const std::vector<std::string_view> languages = check::Languages();
  ASSERT_GE(languages.size(), 2u);
  EXPECT_EQ(languages[0], "ru");
  EXPECT_EQ(languages[1], "en");
  EXPECT_EQ(check::LanguageName("ru"), "Русский");
  EXPECT_EQ(check::LanguageName("en"), "English");
  EXPECT_STREQ(check::Tr("Готово"), "Готово");
  EXPECT_STREQ(check::TrN("файл {0}", "файлы {0}", 2), "файлы {0}");  // no catalogue: as given
  {
    const Speaking english("en");
    EXPECT_EQ(check::CurrentLanguage(), "en");
    EXPECT_STREQ(check::Tr("Готово"), "Done");
    EXPECT_STREQ(check::Tr("текст без перевода"), "текст без перевода");
    // An unknown language leaves the one spoken.
    EXPECT_FALSE(check::SetLanguage("xx"));
    EXPECT_FALSE(check::SetLanguage(""));
    EXPECT_EQ(check::CurrentLanguage(), "en");
  }
  EXPECT_STREQ(check::Tr("Готово"), "Готово");
}

// The {0}, {1}... and {} of a pattern, in their order: each translation keeps its original's,
// or formatting it would throw.
std::vector<std::string> Fields(std::string_view text) {
  std::vector<std::string> fields;
  for (std::size_t at = 0; (at = text.find('{', at)) != std::string_view::npos;) {
    const std::size_t end = text.find('}', at);
    if (end == std::string_view::npos) break;
    fields.emplace_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  std::sort(fields.begin(), fields.end());  // a translator may reorder {0} and {1}
  return fields;
}

TEST(Language, EveryTranslationKeepsTheFieldsOfItsOriginal) {
  for (const std::string_view language : check::Languages()) {
    const check::Catalogue* catalogue = check::CatalogueOf(language);
    if (language == check::kRussian) {
      EXPECT_EQ(catalogue, nullptr);
      continue;
    }
    ASSERT_NE(catalogue, nullptr) << language;
    EXPECT_FALSE(catalogue->empty()) << language;
    for (const check::Catalogue::Entry& entry : catalogue->Entries()) {
      // Of a plural entry, its singular original; the plural one has the same fields.
      const std::string_view original = entry.original.substr(0, entry.original.find('\0'));
      std::string_view forms = entry.translation;
      for (;;) {
        const std::string_view form = forms.substr(0, forms.find('\0'));
        EXPECT_EQ(Fields(form), Fields(original)) << language << ": " << form;
        if (form.size() == forms.size()) break;
        forms.remove_prefix(form.size() + 1);
      }
    }
  }
}

// The totals' lines with the counts that pick each English form, and Russian as it always was.
TEST(ReportLinesInLanguages, PluralsOfTheTotals) {
  const struct {
    std::int64_t whole;
    const char* russian;
    const char* english;
  } cases[] = {
      {1, "1 файлов. Из них 1 содержат ошибки (100.000000%)",
       "1 file, 1 of them with errors (100.000000%)"},
      {2, "2 файлов. Из них 1 содержат ошибки (50.000000%)",
       "2 files, 1 of them with errors (50.000000%)"},
      {5, "5 файлов. Из них 1 содержат ошибки (20.000000%)",
       "5 files, 1 of them with errors (20.000000%)"},
      {11, "11 файлов. Из них 1 содержат ошибки (9.090909%)",
       "11 files, 1 of them with errors (9.090909%)"},
      {21, "21 файлов. Из них 1 содержат ошибки (4.761905%)",
       "21 files, 1 of them with errors (4.761905%)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check::FilesSummaryLine({c.whole, 1}, "."), check::Utf8ToCp1251(c.russian));
  }
  const Speaking english("en");
  for (const auto& c : cases) {
    EXPECT_EQ(check::FilesSummaryLine({c.whole, 1}, "."), c.english);
  }
  EXPECT_EQ(check::FramesSummaryLine({1, 0}, "."), "1 frame, 0 of them with errors (0.000000%)");
  EXPECT_EQ(check::BlocksSummaryLine({6480, 3}, "."),
            "6480 DV macroblocks, 3 of them with errors (0.046296%)");
  EXPECT_EQ(check::DurationLine("a.dv", 1), "File a.dv. Duration - 1 frame (00:00:00:01)");
  EXPECT_EQ(check::DurationLine("a.dv", 21), "File a.dv. Duration - 21 frames (00:00:00:21)");
}

// A damaged file's lines: the same numbers in the same places in both languages; in English
// UTF-8, a name's Cyrillic kept, where Russian's Windows-1251 has its own bytes for it.
TEST(ReportLinesInLanguages, DamagedFileInBothEncodings) {
  const std::string name = "/видео/кассета 1.dv";
  const check::FrameError error{4, "10:20:30:05", 3, 1620};
  const auto lines = [&] {
    const std::string path = check::PathForReport(name);
    return std::vector<std::string>{check::FileHeaderLine(path),
                                    check::FrameErrorLine(error, true),
                                    check::StaCountLine(1, 2),
                                    check::LostBlocksLine(1),
                                    check::FrameErrorLine({5, std::nullopt, 1, 1620}, false),
                                    check::PartlyReadFileLine(path, {1, 2}, "EIO"),
                                    check::SummaryHeading()};
  };
  const std::vector<std::string> russian = {
      "Файл /видео/кассета 1.dv",
      " Обнаружена ошибка в кадре 4 / 00:00:00:04 (DV TC=10:20:30:05) Ошибочных 3 из 1620 "
      "блоков. Виды ошибок:",
      "  STA = 01h; ошибок - 2",
      "  не прочитано блоков - 1",
      " Обнаружена ошибка в кадре 5 / 00:00:00:05 (нет DV TC) Ошибочных 1 из 1620 блоков",
      "Файл /видео/кассета 1.dv - прочитан не до конца (1 из 2 байт): EIO",
      "ИТОГО ОБРАБОТАНО:"};
  std::vector<std::string> cp1251;
  for (const std::string& line : russian) cp1251.push_back(check::Utf8ToCp1251(line));
  EXPECT_EQ(lines(), cp1251);
  check::SetLogEncoding(check::LogEncoding::kUtf8);  // --log-encoding utf-8
  EXPECT_EQ(lines(), russian);
  check::SetLogEncoding(check::LogEncoding::kCp1251);

  const Speaking english("en");
  EXPECT_EQ(lines(),
            (std::vector<std::string>{
                "File /видео/кассета 1.dv",
                " Error found in frame 4 / 00:00:00:04 (DV TC=10:20:30:05) Damaged 3 of "
                "1620 blocks. Kinds of errors:",
                "  STA = 01h; errors - 2", "  blocks not read - 1",
                " Error found in frame 5 / 00:00:00:05 (no DV TC) Damaged 1 of 1620 blocks",
                "File /видео/кассета 1.dv - not read to the end (1 of 2 bytes): EIO",
                "TOTAL PROCESSED:"}));
}

TEST(LanguageSetting, KeptInTheSettingsFile) {
  const TempDir dir;
  const std::string file = dir.path() + kSep + "settings.ini";
  EXPECT_EQ(settings::LoadLanguage(dir.path()), "ru");  // no file
  // Russian, the default, is not added to a file without the key: its bytes stay.
  Put(file, std::string_view());
  settings::SaveOptions(dir.path(), {}, "ru");
  const std::string russian = Slurp(file);
  EXPECT_EQ(russian.find("language"), std::string::npos);
  settings::SaveOptions(dir.path(), {}, "en");
  EXPECT_EQ(settings::LoadLanguage(dir.path()), "en");
  settings::SaveOptions(dir.path(), {}, "ru");  // named once, kept named
  EXPECT_EQ(Slurp(file), russian.substr(0, russian.size()) + "language=ru\n");
  EXPECT_EQ(settings::LoadLanguage(dir.path()), "ru");
  settings::SaveOptions(dir.path(), {});  // a save without one leaves it
  EXPECT_EQ(settings::LoadLanguage(dir.path()), "ru");
  Put(file, std::string_view("[common]\nlanguage=xx\n"));
  EXPECT_EQ(settings::LoadLanguage(dir.path()), "ru");  // no catalogue of it
}

TEST(LanguageSetting, CommandLineOverTheFile) {
  const TempDir dir;
  settings::SaveOptions(dir.path(), {}, "en");
  const struct {
    std::vector<std::string> args;
    const char* spoken;
  } cases[] = {
      {{"quorvel-check", "a.dv"}, "en"},
      {{"quorvel-check", "--language", "ru", "a.dv"}, "ru"},
      {{"quorvel-check", "--language=ru", "a.dv"}, "ru"},
      {{"quorvel-check", "--language=ru", "--language", "en"}, "en"},  // the last counts
      {{"quorvel-check", "--language", "xx"}, "en"},                   // unknown: the file's
      {{"quorvel-check", "--", "--language=ru"}, "en"},                // a path
  };
  for (const auto& c : cases) {
    cli::SpeakChosenLanguage(c.args, dir.path());
    EXPECT_EQ(check::CurrentLanguage(), c.spoken) << c.args.back();
  }
  check::SetLanguage(check::kRussian);
}

}  // namespace
