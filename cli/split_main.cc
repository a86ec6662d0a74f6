// quorvel-split: cuts DV captures into one file per recording - raw DV, or rewrapped into MOV
// or Matroska - with a table of the pieces and their checksums.
#include <fmt/format.h>

#include <clocale>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/output/export_file.h"
#include "check/text/text_encoding.h"
#include "cli/console.h"
#include "cli/terminal_progress.h"
#include "split/split_run.h"

namespace {

constexpr int kExitDone = 0;
using cli::kExitTrouble;

constexpr std::string_view kUsage =
    "Использование: quorvel-split [-o ПАПКА] [ПАРАМЕТРЫ] ЗАПИСЬ...\n";

constexpr std::string_view kHelp =
    "Разрезает DV-записи на куски по одному на каждую съёмку: кадры не теряются и\n"
    "не повторяются, вместе куски дают все кадры записи по порядку. Записи - DV-файлы,\n"
    "AVI или MOV с кадрами DV, DVCAM, DVCPRO, DVCPRO50 или DVCPRO HD (625/50 и 525/60);\n"
    "кадры разных форматов никогда не попадают в один кусок.\n"
    "\n"
    "Параметры:\n"
    "  -o, --output ПАПКА   куда записать куски (по умолчанию текущая папка)\n"
    "  --at ПРАВИЛА         где резать, через запятую (по умолчанию rec_start,format_change):\n"
    "                         rec_start     - начало съёмки (скачок даты и времени записи\n"
    "                                         или метка начала записи камеры)\n"
    "                         rec_end       - после метки конца записи камеры\n"
    "                         tc_jump       - скачок тайм-кода\n"
    "                         format_change - смена формата DV, формата кадра 4:3/16:9\n"
    "                                         или режима звука\n"
    "  --to dv|mov|mkv      формат кусков: сырой DV (по умолчанию, кадры байт в байт) или\n"
    "                       MOV/MKV без перекодирования (DV-видео и звук PCM, 16:9, первый\n"
    "                       тайм-код и дата съёмки в метаданных); MOV/MKV всегда режутся и\n"
    "                       при смене формата\n"
    "  --table ФАЙЛ         записать таблицу кусков (.csv или .json; \"-\" - CSV на\n"
    "                       стандартный вывод, строки кусков тогда - в поток ошибок)\n"
    "  --checksums          записать SHA256SUMS в папку кусков (проверка: sha256sum -c)\n"
    "  --dry-run            только показать куски, ничего не записывать\n"
    "  --force              заменить существующие куски и SHA256SUMS\n"
    "  --quiet              не показывать ход работы\n"
    "  -h, --help           показать эту справку\n"
    "  -V, --version        показать версию\n"
    "\n"
    "Имена кусков: ИМЯ-ЗАПИСИ_NNN_ГГГГ-ММ-ДД_чч-мм-сс.РАСШ (дата и время съёмки первого\n"
    "кадра; без даты - тайм-код чч-мм-сс-кк). Запись читается один раз; каждый кусок\n"
    "пишется под временным именем и получает своё, когда готовы все куски. Записи никогда\n"
    "не перезаписываются. Куски не сбрасываются на диск (быстрее): после резки - sync.\n"
    "\n"
    "Код выхода: 0 - все куски записаны; 2 - ошибка командной строки, запись не открылась\n"
    "или не прочиталась, в записи нет кадров DV, кусок уже есть или не записался,\n"
    "не хватило памяти.\n";

struct CommandLine {
  split::SplitOptions split;
  bool quiet = false;
};

[[noreturn]] void UsageError(std::string_view message) {
  cli::PrintError("quorvel-split: {}\n{}Подробнее: quorvel-split --help\n", message, kUsage);
  std::exit(kExitTrouble);
}

// "--name" with nothing after it.
[[noreturn]] void MissingValue(std::string_view name) {
  UsageError(fmt::format("после {} нужно значение", name));
}

// The value of option `name` at args[i] (see cli::OptionValue).
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i,
                                       std::string_view name) {
  return cli::OptionValue(args, i, name, MissingValue);
}

split::Container ContainerOf(std::string_view word) {
  if (word == "dv") return split::Container::kDv;
  if (word == "mov") return split::Container::kMov;
  if (word == "mkv") return split::Container::kMkv;
  UsageError(fmt::format("--to: нужно dv, mov или mkv, а не {}", check::TerminalText(word)));
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || arg.empty() || arg.front() != '-' || arg == "-") {
      line.split.captures.emplace_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-h" || arg == "--help") {
      cli::PrintOut(fmt::format("{}\n{}", kUsage, kHelp));
      std::exit(cli::StatusAfterStdout("quorvel-split", kExitDone));
    } else if (arg == "-V" || arg == "--version") {
      std::exit(cli::PrintVersion("quorvel-split"));
    } else if (arg == "--force") {
      line.split.force = true;
    } else if (arg == "--quiet") {
      line.quiet = true;
    } else if (arg == "--checksums") {
      line.split.checksums = true;
    } else if (arg == "--dry-run") {
      line.split.dry_run = true;
    } else if (auto o = OptionValue(args, i, "-o"); o) {
      line.split.folder = std::move(*o);
    } else if (auto out = OptionValue(args, i, "--output"); out) {
      line.split.folder = std::move(*out);
    } else if (auto at = OptionValue(args, i, "--at"); at) {
      const std::optional<split::CutRules> rules = split::CutRules::Parse(*at);
      if (!rules) {
        UsageError(
            fmt::format("--at: неизвестное правило в {}; есть rec_start, rec_end, "
                        "tc_jump, format_change",
                        check::TerminalText(*at)));
      }
      line.split.rules = *rules;
    } else if (auto to = OptionValue(args, i, "--to"); to) {
      line.split.container = ContainerOf(*to);
    } else if (auto table = OptionValue(args, i, "--table"); table) {
      if (*table != "-" && !table->ends_with(".csv") && !table->ends_with(".json")) {
        UsageError("--table: имя таблицы должно оканчиваться на .csv или .json (или \"-\")");
      }
      line.split.table = std::move(*table);
    } else {
      UsageError(fmt::format("неизвестный параметр: {}", check::TerminalText(arg)));
    }
  }
  if (line.split.folder.empty()) UsageError("имя папки не может быть пустым");
  if (line.split.captures.empty()) UsageError("не указана ни одна запись");
  return line;
}

int Main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const bool terminal = cli::SetUpConsole();
  const CommandLine line = ParseCommandLine(cli::Arguments(argc, argv));
  // A table on standard output takes it: the pieces' lines go to standard error then.
  const bool table_on_stdout =
      !line.split.table.empty() && check::NamesStandardOutput(line.split.table);
  cli::TerminalProgress progress(!line.quiet && terminal);
  try {
    const split::SplitSummary summary = split::RunSplit(line.split, progress);
    progress.Clear();
    std::vector<split::PieceRow> rows = summary.pieces;
    if (table_on_stdout ? terminal : cli::StdoutIsTerminal()) {  // as a terminal may show them
      for (split::PieceRow& row : rows) row.output = check::TerminalText(row.output);
    }
    std::string text = split::TableText(rows);
    if (!summary.written) text += "Пробный запуск: ничего не записано.\n";
    cli::PrintText(text, table_on_stdout);
    for (const split::SkippedBytes& skipped : summary.skipped) {
      cli::PrintError(
          "quorvel-split: {}: после кадра {} {} байт без кадров DV (повреждение или другие "
          "данные); в куски они не вошли\n",
          check::TerminalText(skipped.capture), skipped.after_frame, skipped.bytes);
    }
    return kExitDone;
  } catch (const split::SplitError& error) {
    progress.Clear();
    cli::PrintFileError("quorvel-split", error);
    return kExitTrouble;
  }
}

}  // namespace

int main(int argc, char** argv) { return cli::RunProgram("quorvel-split", Main, argc, argv); }
