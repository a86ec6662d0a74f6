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

#include "cli/console.h"
#include "cli/language_option.h"
#include "cli/options.h"
#include "cli/terminal_progress.h"
#include "merge/merge_run.h"
#include "merge/report.h"
#include "platform/output/export_file.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"
#include "platform/user_dirs.h"

using check::Mark;
using check::Tr;

namespace {

// The status tells scripts about the result, not only about the run: a merge that finished but
// left damaged frames returns 1, apart from kExitTrouble.
constexpr int kExitClean = 0;
constexpr int kExitDamage = 1;
using cli::kExitTrouble;

// Kept here in the source language; Tr is applied where the text is used, because these constants
// exist before Main has chosen the language.
constexpr const char* kUsage =
    Mark("Использование: quorvel-merge -o ВЫХОД.dv [ПАРАМЕТРЫ] ЗАПИСЬ ЗАПИСЬ...\n");

constexpr const char* kAbout = Mark(
    "Собирает одну DV-запись из нескольких записей одной кассеты: каждый кадр - из\n"
    "копии с наименьшим числом повреждённых блоков, а её повреждённые блоки видео\n"
    "и звука - из копий, где эти блоки целы. Записи - DV-файлы, AVI или MOV, кадры\n"
    "любого формата DV: DV25 и DVCAM, DVCPRO25, DVCPRO50, DVCPRO HD (525/60 и 625/50).\n"
    "Кадр не собирается из копий разных форматов: если записи расходятся в формате\n"
    "кадра, он берётся целиком из лучшей копии, а отчёт называет это место.\n");

constexpr const char* kDetails = Mark(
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
    "результат один раз; порядок кадров - порядок на кассете.\n");

// What the arguments asked for. The report names are kept here for writing at the end and also
// copied into merge.reports, so the run knows them from its start.
struct CommandLine {
  merge::MergeOptions merge;
  std::optional<std::string> report;
  std::optional<std::string> json;
  bool quiet = false;
};

// Must not return: ParseCommandLine dereferences the output's name right after the check that
// calls this.
[[noreturn]] void UsageError(std::string_view message) {
  cli::UsageError("quorvel-merge", Tr(kUsage), message);
}

// Declared ahead because the two functions need each other: the table's help option holds
// HelpText, and HelpText builds the table to list it.
std::string HelpText();

// The options, each setting its part of `line`; the output's name goes to `output`, checked
// once all are read.
std::vector<cli::Option> Options(CommandLine& line, std::optional<std::string>& output) {
  // The setters keep references to `line` and `output`, so both must outlive the returned table.
  // The words pass through Tr while the table is built, so the language has to be chosen before
  // this call.
  return cli::WithHelpAndVersion(
      "quorvel-merge", HelpText,
      {
          {{"-o", "--output"},
           Tr("ФАЙЛ"),
           Tr("куда записать результат (сырой DV)"),
           cli::Keeps(output),
           Tr("нужен файл")},
          {{"--report"},
           Tr("ФАЙЛ"),
           Tr("записать отчёт и в этот файл (UTF-8)"),
           cli::Keeps(line.report),
           Tr("нужен файл")},
          {{"--json"},
           Tr("ФАЙЛ"),
           Tr("записать отчёт в формате JSON"),
           cli::Keeps(line.json),
           Tr("нужен файл")},
          {{"--force"},
           "",
           Tr("заменить существующий выходной файл, если это не DV-запись"),
           cli::TurnsOn(line.merge.force)},
          {{"--quiet"}, "", Tr("не показывать ход работы"), cli::TurnsOn(line.quiet)},
          cli::LanguageOption(UsageError),
      });
}

std::string HelpText() {
  // Listing the options needs a table, and a table needs something to set. These objects only
  // satisfy the references, as printing the list calls no setter.
  CommandLine unused_line;
  std::optional<std::string> unused_output;
  return cli::HelpText(Tr(kUsage), Tr(kAbout), Options(unused_line, unused_output), Tr(kDetails));
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  std::optional<std::string> output;
  const std::vector<cli::Option> options = Options(line, output);
  // Reading starts at 1 to pass over the program's name. Help and version end the program inside
  // this call, so "quorvel-merge --help" is never refused for lacking an output or captures.
  const std::optional<std::string> wrong = cli::ReadArguments(
      args, 1, options,
      [&line](const std::string& capture) { line.merge.captures.push_back(capture); });
  // Told before the checks below: reading stops at the first wrong argument, so an -o standing
  // after it has not been seen and would be reported as missing.
  if (wrong) UsageError(*wrong);
  // An empty name, as from "--output=", is refused just like an absent option.
  if (!output || output->empty()) UsageError(Tr("не указан выходной файл (-o ФАЙЛ)"));
  // Counts the names only; the same name given twice passes here.
  if (line.merge.captures.size() < 2) UsageError(Tr("нужны хотя бы две записи"));
  line.merge.output = *output;
  line.merge.checksums = line.json.has_value();  // the JSON report lists them
  // Each report file asked for joins the merge options before the run begins, the text report
  // first. An option that was not given is nullopt and adds nothing, while one given with an empty
  // name is refused.
  for (const auto& report : {line.report, line.json}) {
    if (report && report->empty()) UsageError(Tr("имя файла отчёта не может быть пустым"));
    if (report) line.merge.reports.push_back(*report);
  }
  return line;
}

// Whether an output of the run goes to standard output: the report is then told on standard
// error. One output at most may go there; a second is refused before anything is read.
bool OutputOnStandardOutput(const CommandLine& line) {
  // Looked through in this order, so with "-o - --json /dev/stdout" the first entry is taken and
  // the message about --json names "-o -" as already writing there.
  const std::pair<std::string_view, std::optional<std::string>> outputs[] = {
      {"-o", line.merge.output}, {"--report", line.report}, {"--json", line.json}};
  std::optional<std::string> taken;
  for (const auto& [option, path] : outputs) {
    if (!path || !check::NamesStandardOutput(*path)) continue;
    // The path comes from the user and goes into a message, so it is escaped for the terminal; the
    // check above uses the path as it was given.
    const std::string named = fmt::format("{} {}", option, check::TerminalText(*path));
    if (taken) {
      // The translated format string is known only at run time, hence fmt::runtime: a translation
      // whose placeholders do not fit these two arguments is not caught when compiling.
      UsageError(fmt::format(
          fmt::runtime(Tr("{}: в стандартный вывод уже пишет {}; укажите для отчёта файл")), named,
          *taken));
    }
    taken = named;
  }
  return taken.has_value();
}

int Main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const bool terminal = cli::SetUpConsole();
  const std::vector<std::string> args = cli::Arguments(argc, argv);
  // Comes before parsing because usage errors, the help and the option table itself are all
  // translated. It therefore gets the raw arguments and not a parsed command line.
  cli::SpeakChosenLanguage(args, check::ProgramPlaces().settings_dir);
  const CommandLine line = ParseCommandLine(args);
  // Asked before the run is created, since a clash ends the program with a usage error.
  const bool output_on_stdout = OutputOnStandardOutput(line);
  cli::TerminalProgress progress(!line.quiet && terminal);
  try {
    merge::MergeRun run(line.merge);
    const merge::MergeSummary summary = run.Run(progress);
    // The progress display has to go before the report is printed, or the two would mix on a
    // terminal.
    progress.Clear();
    const std::string text = merge::ReportText(summary, line.merge.output);
    // A standard output that fails still lets the report files be written.
    cli::PrintText(text, output_on_stdout);
    // The file gets the very text that was printed, so the two cannot differ.
    if (line.report) run.WriteReport(*line.report, text);
    if (line.json) {
      // The JSON is handed over through `write` in pieces and is not first built as one string
      // like the text report.
      run.WriteReport(*line.json, [&](const merge::MergeRun::ReportPieces& write) {
        merge::WriteReportJson(summary, line.merge.output, write);
      });
    }
    // Reached only when the reports are done: a MergeError while writing one gives kExitTrouble,
    // even if the merged result has no damage.
    return summary.still_damaged > 0 ? kExitDamage : kExitClean;
  } catch (const merge::MergeError& error) {
    // A throw from Run skips the clearing above, so it is done here before the error is printed.
    progress.Clear();
    cli::PrintFileError("quorvel-merge", error);
    return kExitTrouble;
  }
}

}  // namespace

int main(int argc, char** argv) { return cli::RunProgram("quorvel-merge", Main, argc, argv); }
