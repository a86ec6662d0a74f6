// quorvel-split: cuts DV captures into one file per recording - raw DV, or rewrapped into MOV
// or Matroska - with a table of the pieces and their checksums.
#include <fmt/format.h>

#include <clocale>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "cli/language_option.h"
#include "cli/options.h"
#include "cli/terminal_progress.h"
#include "platform/output/export_file.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"
#include "platform/user_dirs.h"
#include "split/split_run.h"
#include "split/table.h"

using check::Mark;
using check::Tr;

namespace {

// Success has a single status: bytes passed over because they hold no DV frames are told on
// standard error but do not change it.
constexpr int kExitDone = 0;
using cli::kExitTrouble;

// Translated by Tr at each use and not here, since the language is chosen only once Main runs.
constexpr const char* kUsage =
    Mark("Использование: quorvel-split [-o ПАПКА] [ПАРАМЕТРЫ] ЗАПИСЬ...\n");

constexpr const char* kAbout = Mark(
    "Разрезает DV-записи на куски по одному на каждую съёмку: кадры не теряются и\n"
    "не повторяются, вместе куски дают все кадры записи по порядку. Записи - DV-файлы,\n"
    "AVI или MOV с кадрами DV, DVCAM, DVCPRO, DVCPRO50 или DVCPRO HD (625/50 и 525/60);\n"
    "кадры разных форматов никогда не попадают в один кусок.\n");

constexpr const char* kDetails = Mark(
    "Имена кусков: ИМЯ-ЗАПИСИ_NNN_ГГГГ-ММ-ДД_чч-мм-сс.РАСШ (дата и время съёмки первого\n"
    "кадра; без даты - тайм-код чч-мм-сс-кк). Запись читается один раз; каждый кусок\n"
    "пишется под временным именем и получает своё, когда готовы все куски. Записи никогда\n"
    "не перезаписываются. Куски не сбрасываются на диск (быстрее): после резки - sync.\n"
    "\n"
    "Код выхода: 0 - все куски записаны; 2 - ошибка командной строки, запись не открылась\n"
    "или не прочиталась, в записи нет кадров DV, кусок уже есть или не записался,\n"
    "не хватило памяти.\n");

// Options that are not given keep the defaults of split::SplitOptions; only `quiet` concerns this
// program's own display and stays out of the split.
struct CommandLine {
  split::SplitOptions split;
  bool quiet = false;
};

[[noreturn]] void UsageError(std::string_view message) {
  cli::UsageError("quorvel-split", Tr(kUsage), message);
}

// The word must match exactly, so "MOV" is refused. UsageError does not return, which is why
// nothing follows it.
split::Container ContainerOf(std::string_view word) {
  if (word == "dv") return split::Container::kDv;
  if (word == "mov") return split::Container::kMov;
  if (word == "mkv") return split::Container::kMkv;
  UsageError(fmt::format(fmt::runtime(Tr("--to: нужно dv, mov или mkv, а не {}")),
                         check::TerminalText(word)));
}

// --at's rules.
cli::Setter CutsAt(split::CutRules& rules) {
  // The words are parsed as a whole before `rules` is touched. The result replaces the earlier
  // rules and does not add to them: "--at rec_end" alone drops the default rec_start, and of two
  // --at options the last one counts.
  return [&rules](std::string_view, std::string words) {
    const std::optional<split::CutRules> parsed = split::CutRules::Parse(words);
    if (!parsed) {
      UsageError(
          fmt::format(fmt::runtime(Tr("--at: неизвестное правило в {}; есть rec_start, rec_end, "
                                      "tc_jump, format_change")),
                      check::TerminalText(words)));
    }
    rules = *parsed;
  };
}

// --table's file, named for its kind.
cli::Setter WritesTable(std::string& table) {
  // Only the exact word for standard output may lack an extension. The comparison minds case, so
  // "pieces.CSV" is refused while "pieces.csv" passes.
  return [&table](std::string_view, std::string file) {
    const std::string_view name = file;
    if (name != check::ExportFile::kStandardOutput && !name.ends_with(".csv") &&
        !name.ends_with(".json")) {
      UsageError(Tr("--table: имя таблицы должно оканчиваться на .csv или .json (или \"-\")"));
    }
    // `name` looks into `file`, so the move has to come after its last use.
    table = std::move(file);
  };
}

std::string HelpText();

// The options, each setting its part of `line`.
std::vector<cli::Option> Options(CommandLine& line) {
  // The setters, the --to lambda among them, refer through this to the caller's `line.split`, so
  // they stay valid after the return for as long as `line` lives. Inside this function the name
  // hides the namespace `split`.
  split::SplitOptions& split = line.split;
  return cli::WithHelpAndVersion(
      "quorvel-split", HelpText,
      {
          {{"-o", "--output"},
           Tr("ПАПКА"),
           Tr("куда записать куски (по умолчанию текущая папка)"),
           cli::Keeps(split.folder)},
          {{"--at"},
           Tr("ПРАВИЛА"),
           Tr("где резать, через запятую (по умолчанию rec_start,format_change):\n"
              "  rec_start     - начало съёмки (скачок даты и времени записи\n"
              "                  или метка начала записи камеры)\n"
              "  rec_end       - после метки конца записи камеры\n"
              "  tc_jump       - скачок тайм-кода\n"
              "  format_change - смена формата DV, формата кадра 4:3/16:9\n"
              "                  или режима звука"),
           CutsAt(split.rules)},
          {{"--to"},
           "dv|mov|mkv",
           Tr("формат кусков: сырой DV (по умолчанию, кадры байт в байт) или\n"
              "MOV/MKV без перекодирования (DV-видео и звук PCM, 16:9, первый\n"
              "тайм-код и дата съёмки в метаданных); MOV/MKV всегда режутся и\n"
              "при смене формата"),
           [&split](std::string_view, std::string word) { split.container = ContainerOf(word); }},
          {{"--table"},
           Tr("ФАЙЛ"),
           Tr("записать таблицу кусков (.csv или .json; \"-\" - CSV на\n"
              "стандартный вывод, строки кусков тогда - в поток ошибок)"),
           WritesTable(split.table)},
          {{"--checksums"},
           "",
           Tr("записать SHA256SUMS в папку кусков (проверка: sha256sum -c)"),
           cli::TurnsOn(split.checksums)},
          {{"--dry-run"},
           "",
           Tr("только показать куски, ничего не записывать"),
           cli::TurnsOn(split.dry_run)},
          {{"--force"},
           "",
           Tr("заменить файлы с именами кусков и SHA256SUMS, кроме DV-записей"),
           cli::TurnsOn(split.force)},
          {{"--quiet"}, "", Tr("не показывать ход работы"), cli::TurnsOn(line.quiet)},
          cli::LanguageOption(UsageError),
      });
}

std::string HelpText() {
  // Stands in for a real command line so that the table can be built; the help reads names and
  // words and never calls a setter.
  CommandLine unused;
  return cli::HelpText(Tr(kUsage), Tr(kAbout), Options(unused), Tr(kDetails));
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  const std::vector<cli::Option> options = Options(line);
  // Options and captures may be mixed in any order; captures are kept in the order given. A --help
  // met here ends the program before the checks below.
  const std::optional<std::string> wrong = cli::ReadArguments(
      args, 1, options,
      [&line](const std::string& capture) { line.split.captures.push_back(capture); });
  if (wrong) UsageError(*wrong);
  // Without -o this tests the default folder, so that default must stay a non-empty name. An empty
  // one can come from "--output=".
  if (line.split.folder.empty()) UsageError(Tr("имя папки не может быть пустым"));
  if (line.split.captures.empty()) UsageError(Tr("не указана ни одна запись"));
  return line;
}

int Main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const bool terminal = cli::SetUpConsole();
  const std::vector<std::string> args = cli::Arguments(argc, argv);
  // Has to precede ParseCommandLine, which builds its table and its complaints from translated
  // words.
  cli::SpeakChosenLanguage(args, check::ProgramPlaces().settings_dir);
  const CommandLine line = ParseCommandLine(args);
  // A table on standard output takes it: the pieces' lines go to standard error then.
  const bool table_on_stdout =
      !line.split.table.empty() && check::NamesStandardOutput(line.split.table);
  // Progress is drawn only on a terminal and never with --quiet, so redirected output holds no
  // display updates.
  cli::TerminalProgress progress(!line.quiet && terminal);
  try {
    // The cutting is done in this one call from `line.split`; the rest of the block only tells the
    // outcome.
    const split::SplitSummary summary = split::RunSplit(line.split, progress);
    progress.Clear();
    // A copy, because names may be escaped below for display while the summary keeps them as they
    // are.
    std::vector<split::PieceRow> rows = summary.pieces;
    // Asks about the stream that will get the lines: `terminal` speaks for standard error, used
    // when the table has standard output. Into a file or pipe the names go unescaped, so a script
    // reads the real ones.
    if (table_on_stdout ? terminal : cli::StdoutIsTerminal()) {  // as a terminal may show them
      for (split::PieceRow& row : rows) row.output = check::TerminalText(row.output);
    }
    std::string text = split::TableText(rows);
    // Added after the list, so that a dry run's pieces are not taken for files that exist.
    if (!summary.written) text += Tr("Пробный запуск: ничего не записано.\n");
    cli::PrintText(text, table_on_stdout);
    // Told on standard error after the pieces, one message per skipped stretch. For 240 bytes
    // after frame 12 the three arguments are the capture, 12 and 240; a translation must keep
    // placeholders that fit them. The capture's name is escaped here whether or not a terminal
    // reads it.
    for (const split::SkippedBytes& skipped : summary.skipped) {
      cli::PrintError(
          fmt::runtime(
              Tr("quorvel-split: {}: после кадра {} {} байт без кадров DV (повреждение или другие "
                 "данные); в куски они не вошли\n")),
          check::TerminalText(skipped.capture), skipped.after_frame, skipped.bytes);
    }
    return kExitDone;
  } catch (const split::SplitError& error) {
    // An error leaves the block before the clearing above, so the display is removed here, ahead
    // of the message.
    progress.Clear();
    cli::PrintFileError("quorvel-split", error);
    return kExitTrouble;
  }
}

}  // namespace

int main(int argc, char** argv) { return cli::RunProgram("quorvel-split", Main, argc, argv); }
