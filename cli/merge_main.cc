// quorvel-merge: rebuilds a tape from several captures of it, block by block, into one raw DV
// file, and tells what it took from where and what is still damaged.
#include <fmt/format.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/output/export_file.h"
#include "check/text/text_encoding.h"
#include "cli/console.h"
#include "cli/terminal_progress.h"
#include "merge/merge_run.h"
#include "merge/report.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitDamage = 1;
using cli::kExitTrouble;

constexpr std::string_view kUsage =
    "Использование: quorvel-merge -o ВЫХОД.dv [ПАРАМЕТРЫ] ЗАПИСЬ ЗАПИСЬ...\n";

constexpr std::string_view kHelp =
    "Собирает одну DV-запись из нескольких записей одной кассеты: каждый кадр - из\n"
    "копии с наименьшим числом повреждённых блоков, а её повреждённые блоки видео\n"
    "и звука - из копий, где эти блоки целы. Записи - DV-файлы, AVI или MOV, кадры\n"
    "любого формата DV: DV25 и DVCAM, DVCPRO25, DVCPRO50, DVCPRO HD (525/60 и 625/50).\n"
    "Кадр не собирается из копий разных форматов: если записи расходятся в формате\n"
    "кадра, он берётся целиком из лучшей копии, а отчёт называет это место.\n"
    "\n"
    "Параметры:\n"
    "  -o, --output ФАЙЛ    куда записать результат (сырой DV)\n"
    "  --report ФАЙЛ        записать отчёт и в этот файл (UTF-8)\n"
    "  --json ФАЙЛ          записать отчёт в формате JSON\n"
    "  --force              заменить существующий выходной файл\n"
    "  --quiet              не показывать ход работы\n"
    "  -h, --help           показать эту справку\n"
    "  -V, --version        показать версию\n"
    "\n"
    "Отчёт выводится на стандартный вывод, а если туда пишется выходной файл или\n"
    "файл отчёта (ФАЙЛ \"-\", /dev/stdout) - в стандартный поток ошибок; в стандартный\n"
    "вывод можно направить только один из них. Записи никогда не перезаписываются,\n"
    "а выходной файл и файлы отчёта проверяются до чтения записей. В устройство,\n"
    "канал (FIFO) или /dev/fd/N они пишутся сразу.\n"
    "Если отчёт не удалось вывести, собранный файл остаётся (код выхода 2).\n"
    "\n"
    "Код выхода: 0 - в результате нет повреждённых кадров; 1 - повреждённые кадры\n"
    "остались; 2 - ошибка командной строки, запись не открылась, не прочиталась или\n"
    "не сопоставилась с остальными (запись другой кассеты или других форматов, файл\n"
    "без DV-кадров, одна запись дважды), результат или отчёт не удалось записать,\n"
    "не хватило памяти.\n"
    "\n"
    "Кадр, который запись повторила подряд (заминка магнитофона), попадает в\n"
    "результат один раз; порядок кадров - порядок на кассете.\n";

struct CommandLine {
  merge::MergeOptions merge;
  std::optional<std::string> report;
  std::optional<std::string> json;
  bool quiet = false;
};

[[noreturn]] void UsageError(std::string_view message) {
  cli::UsageError("quorvel-merge", kUsage, message);
}

// "--name" with nothing after it.
[[noreturn]] void MissingValue(std::string_view name) {
  UsageError(fmt::format("после {} нужен файл", name));
}

// The value of option `name` at args[i] (see cli::OptionValue).
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i,
                                       std::string_view name) {
  return cli::OptionValue(args, i, name, MissingValue);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  std::optional<std::string> output;
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || arg.empty() || arg.front() != '-' || arg == "-") {
      line.merge.captures.emplace_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-h" || arg == "--help") {
      cli::PrintOut(fmt::format("{}\n{}", kUsage, kHelp));
      std::exit(cli::StatusAfterStdout("quorvel-merge", kExitClean));
    } else if (arg == "-V" || arg == "--version") {
      std::exit(cli::PrintVersion("quorvel-merge"));
    } else if (arg == "--force") {
      line.merge.force = true;
    } else if (arg == "--quiet") {
      line.quiet = true;
    } else if (auto o = OptionValue(args, i, "-o"); o) {
      output = std::move(o);
    } else if (auto out = OptionValue(args, i, "--output"); out) {
      output = std::move(out);
    } else if (auto report = OptionValue(args, i, "--report"); report) {
      line.report = std::move(report);
    } else if (auto json = OptionValue(args, i, "--json"); json) {
      line.json = std::move(json);
    } else {
      UsageError(cli::UnknownOption(arg));
    }
  }
  if (!output || output->empty()) UsageError("не указан выходной файл (-o ФАЙЛ)");
  if (line.merge.captures.size() < 2) UsageError("нужны хотя бы две записи");
  line.merge.output = *output;
  for (const auto& report : {line.report, line.json}) {
    if (report && report->empty()) UsageError("имя файла отчёта не может быть пустым");
    if (report) line.merge.reports.push_back(*report);
  }
  return line;
}

// Whether an output of the run goes to standard output: the report is then told on standard
// error. One output at most may go there; a second is refused before anything is read.
bool OutputOnStandardOutput(const CommandLine& line) {
  const std::pair<std::string_view, std::optional<std::string>> outputs[] = {
      {"-o", line.merge.output}, {"--report", line.report}, {"--json", line.json}};
  std::optional<std::string> taken;
  for (const auto& [option, path] : outputs) {
    if (!path || !check::NamesStandardOutput(*path)) continue;
    const std::string named = fmt::format("{} {}", option, check::TerminalText(*path));
    if (taken) {
      UsageError(fmt::format("{}: в стандартный вывод уже пишет {}; укажите для отчёта файл", named,
                             *taken));
    }
    taken = named;
  }
  return taken.has_value();
}

int Main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const bool terminal = cli::SetUpConsole();
  const CommandLine line = ParseCommandLine(cli::Arguments(argc, argv));
  const bool output_on_stdout = OutputOnStandardOutput(line);
  cli::TerminalProgress progress(!line.quiet && terminal);
  try {
    merge::MergeRun run(line.merge);
    const merge::MergeSummary summary = run.Run(progress);
    progress.Clear();
    const std::string text = merge::ReportText(summary, line.merge.output);
    // A standard output that fails still lets the report files be written.
    cli::PrintText(text, output_on_stdout);
    if (line.report) run.WriteReport(*line.report, text);
    if (line.json) run.WriteReport(*line.json, merge::ReportJson(summary, line.merge.output));
    return summary.still_damaged > 0 ? kExitDamage : kExitClean;
  } catch (const merge::MergeError& error) {
    progress.Clear();
    cli::PrintFileError("quorvel-merge", error);
    return kExitTrouble;
  }
}

}  // namespace

int main(int argc, char** argv) { return cli::RunProgram("quorvel-merge", Main, argc, argv); }
