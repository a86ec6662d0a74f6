// quorvel-check: checks DV files from a terminal or a script into a report log, as the window
// does with a drop.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/check_run.h"
#include "check/export/export_csv.h"
#include "check/export/export_json.h"
#include "check/export/export_map.h"
#include "check/export/frame_exports.h"
#include "check/report/report_lines.h"
#include "check/report/report_log.h"
#include "cli/console.h"
#include "cli/frame_pictures.h"
#include "cli/language_option.h"
#include "cli/map_pictures.h"
#include "cli/options.h"
#include "cli/terminal_progress.h"
#include "pictures/painter.h"
#include "platform/os/file.h"
#include "platform/os/interrupt.h"
#include "platform/os/paths.h"
#include "platform/output/export_file.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"
#include "platform/user_dirs.h"
#include "scan/recording.h"
#include "settings/settings.h"

using check::Mark;
using check::Tr;

namespace {

// These statuses are what scripts rely on, and the end of kHelp spells them out: 0 and 1 both mean
// that the check ran to its end, while 2 (kExitTrouble) outranks them when Main has both damage
// and trouble to tell.
constexpr int kExitClean = 0;
constexpr int kExitDamage = 1;
using cli::kExitTrouble;

constexpr const char* kUsage = Mark("Использование: quorvel-check [ПАРАМЕТРЫ] ПУТЬ...\n");

constexpr const char* kAbout = Mark(
    "Проверяет DV-файлы на повреждённые кадры и пишет отчёт в журнал\n"
    "\"quorvel - <дата-время>.log\": по умолчанию кадры DV25 625/50, с --all-formats -\n"
    "кадры всех форматов DV.\n");

constexpr const char* kDetails = Mark(
    "По умолчанию - как сохранило окно в своём файле настроек (ниже), а без него:\n"
    "без файлов без ошибок, с деталями ошибок, без длительности, только DV25 625/50.\n"
    "Параметры действуют только на этот запуск. По окончании полный путь журнала\n"
    "выводится последней строкой на стандартный вывод (на терминале управляющие\n"
    "символы в нём, как и в именах файлов в сообщениях, показаны как \\n, \\x1b).\n"
    "ФАЙЛ \"-\" - стандартный вывод (тогда путь журнала выводится в стандартный поток\n"
    "ошибок). Выгрузка появляется под своим именем только целиком, по окончании;\n"
    "в устройство, канал (FIFO) или /dev/fd/N она пишется сразу. Выгрузка никогда\n"
    "не заменяет проверяемый файл, журнал, другую выгрузку или DV-запись.\n"
    "\n"
    "Код выхода: 0 - повреждений нет; 1 - найден повреждённый кадр; 2 - ошибка\n"
    "командной строки, путь не является файлом, файл не открылся или не прочитался,\n"
    "в файле есть кадры формата, который журнал не проверял (см. --all-formats),\n"
    "отчёт, выгрузку или стандартный вывод не удалось записать, не хватило памяти.\n");

struct CommandLine {
  // The options given; the others are the window's.
  std::optional<bool> include_clean;
  std::optional<bool> detailed;
  std::optional<bool> duration;
  std::optional<bool> all_formats;
  std::optional<std::string> log_dir;
  std::optional<check::LogEncoding> log_encoding;
  std::optional<std::string> frames_dir;
  bool frames_plain = false;
  bool quiet = false;
  bool no_log = false;
  // The exports asked for, by kind: "csv", ...
  std::vector<std::pair<std::string, std::string>> exports;
  std::vector<std::string> paths;
};

[[noreturn]] void UsageError(std::string_view message) {
  cli::UsageError("quorvel-check", Tr(kUsage), message);
}

// A setter of a choice the window also makes: on by "--name", off by "--no-name".
cli::Setter Chooses(std::optional<bool>& choice) {
  return [&choice](std::string_view name, std::string) { choice = !name.starts_with("--no-"); };
}

// A setter of an export of `kind` ("csv", ...) to the file named.
cli::Setter Exports(std::string_view kind, CommandLine& line) {
  return [kind, &line](std::string_view name, std::string path) {
    if (path.empty())
      UsageError(fmt::format(fmt::runtime(Tr("файл {} не может быть пустым")), name));
    line.exports.emplace_back(kind, std::move(path));
  };
}

std::string HelpText();

// The options, each setting its part of `line`.
std::vector<cli::Option> Options(CommandLine& line) {
  return cli::WithHelpAndVersion(
      "quorvel-check", HelpText,
      {
          {{"--include-clean", "--no-include-clean"},
           "",
           Tr("включать ли в отчёт файлы без ошибок"),
           Chooses(line.include_clean)},
          {{"--detailed", "--no-detailed"},
           "",
           Tr("включать ли в отчёт детали ошибок (значения STA)"),
           Chooses(line.detailed)},
          {{"--duration", "--no-duration"},
           "",
           Tr("включать ли в отчёт длительность файла"),
           Chooses(line.duration)},
          {{"--all-formats", "--no-all-formats"},
           "",
           Tr("проверять ли кадры всех форматов DV (525/60, DVCAM,\n"
              "DVCPRO, DVCPRO50, DVCPRO HD), а не только DV25 625/50"),
           Chooses(line.all_formats)},
          {{"--log-dir"},
           Tr("ПАПКА"),
           Tr("куда писать журнал (по умолчанию - папка ниже)"),
           cli::Keeps(line.log_dir),
           Tr("нужна папка")},
          {{"--quiet"}, "", Tr("не показывать ход проверки"), cli::TurnsOn(line.quiet)},
          {{"--csv"},
           Tr("ФАЙЛ"),
           Tr("записать сведения о каждом кадре в таблицу CSV"),
           Exports("csv", line)},
          {{"--json"},
           Tr("ФАЙЛ"),
           Tr("записать повреждения, события и итоги по файлам в JSON"),
           Exports("json", line)},
          {{"--map"},
           Tr("ФАЙЛ"),
           Tr("нарисовать карту повреждений (HTML, открывается в браузере)"),
           Exports("map", line)},
          {{"--frames"},
           Tr("ПАПКА"),
           Tr("записать в существующую ПАПКУ PNG каждого повреждённого кадра,\n"
              "повреждённые блоки закрашены"),
           cli::Keeps(line.frames_dir),
           Tr("нужна папка")},
          {{"--frames-plain"},
           "",
           Tr("с --frames: кадры как они воспроизводятся, без закраски"),
           cli::TurnsOn(line.frames_plain)},
          {{"--no-log"}, "", Tr("не писать журнал (только выгрузки)"), cli::TurnsOn(line.no_log)},
          {{"--log-encoding"},
           "utf-8|cp1251",
           Tr("кодировка журнала (по умолчанию cp1251 - Windows-1251 - для\n"
              "журнала на русском, utf-8 для других языков)"),
           [&line](std::string_view, std::string value) {
             if (value == "utf-8") {
               line.log_encoding = check::LogEncoding::kUtf8;
             } else if (value == "cp1251") {
               line.log_encoding = check::LogEncoding::kCp1251;
             } else {
               UsageError(
                   fmt::format(fmt::runtime(Tr("--log-encoding: нужно utf-8 или cp1251, а не {}")),
                               check::TerminalText(value)));
             }
           },
           Tr("нужна кодировка")},
          cli::LanguageOption(UsageError),
      });
}

// The help ends with the folders of this copy of the program: an installed one keeps its
// files in the user's folders, a portable one beside itself.
std::string HelpText() {
  CommandLine unused;
  const check::UserPlaces places = check::ProgramPlaces();
  return fmt::format(
      fmt::runtime(Tr("{}\nПапка журнала по умолчанию: {}\nФайл настроек окна: {}\n")),
      cli::HelpText(Tr(kUsage), Tr(kAbout), Options(unused), Tr(kDetails)),
      check::TerminalText(places.log_dir),
      check::TerminalText(settings::SettingsPath(places.settings_dir)));
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  const std::vector<cli::Option> options = Options(line);
  const std::optional<std::string> wrong = cli::ReadArguments(
      args, 1, options, [&line](const std::string& path) { line.paths.push_back(path); });
  if (wrong) UsageError(*wrong);
  if (line.log_dir && line.log_dir->empty()) UsageError(Tr("папка журнала не может быть пустой"));
  if (line.frames_dir && line.frames_dir->empty()) {
    UsageError(Tr("папка изображений не может быть пустой"));
  }
  if (line.frames_plain && !line.frames_dir) UsageError(Tr("--frames-plain без --frames"));
  if (line.paths.empty()) UsageError(Tr("не указан ни один файл"));
  return line;
}

// The window's options from its settings file, read only, with the command line's over them.
// Read only once a check is to run: help, version and a wrong command line need none of it.
check::CheckOptions ChosenOptions(const CommandLine& line, const std::string& settings_dir) {
  // The settings are the base, and an option that was given replaces its own value: with detailed
  // on in the settings, --no-detailed gives false, while saying nothing leaves it true.
  check::CheckOptions options = settings::LoadOptions(settings_dir);
  options.include_clean = line.include_clean.value_or(options.include_clean);
  options.detailed = line.detailed.value_or(options.detailed);
  options.duration = line.duration.value_or(options.duration);
  options.all_formats = line.all_formats.value_or(options.all_formats);
  return options;
}

// A path as the user gave it: named absolute, as a drop would name it, and opened by the name
// given, which the OS takes even where the absolute form would be too long for it.
check::CheckRun::PathToCheck AsGiven(const std::string& path) {
  std::string absolute = check::os::AbsolutePath(path);
  // An empty second name says that the two are the same: in /tapes, `a.dv` becomes {/tapes/a.dv,
  // a.dv}, while a name that AbsolutePath returns unchanged is kept once. Code that reads open_as
  // has to fall back on the first name, as MakeExports does.
  return {absolute, absolute == path ? std::string() : path};
}

// The files the inputs are, that no output replaces.
std::vector<check::InputIdentity> InputIdentities(
    const std::vector<check::CheckRun::PathToCheck>& paths) {
  std::vector<std::string> open_as;
  std::vector<std::string> named;
  for (const check::CheckRun::PathToCheck& path : paths) {
    open_as.push_back(path.open_as.empty() ? path.path : path.open_as);
    named.push_back(path.path);
  }
  return check::IdentitiesOf(open_as, named);
}

// The exports' files, each created aside before any input is read, none of them one of the
// inputs or another export. Throws check::ExportWriteError, check::OutputRefused.
std::unique_ptr<check::FrameExports> MakeExports(
    const CommandLine& line, const std::vector<check::CheckRun::PathToCheck>& paths) {
  if (line.exports.empty()) return nullptr;
  std::vector<std::string> outputs;
  for (const auto& [kind, path] : line.exports) outputs.push_back(path);
  check::RefuseClashes(outputs, InputIdentities(paths));
  auto exports = std::make_unique<check::FrameExports>();
  exports->EndRunWithTheLast(line.no_log);
  for (const auto& [kind, path] : line.exports) {
    auto file = std::make_unique<check::ExportFile>(
        path, check::OsDisk(), check::ExportRules{.recording = check::HoldsDvFrames});
    std::unique_ptr<check::ExportWriter> writer;
    if (kind == "csv") writer = std::make_unique<check::CsvWriter>();
    if (kind == "json") writer = std::make_unique<check::JsonWriter>();
    if (kind == "map") writer = std::make_unique<check::MapWriter>(cli::MapPictures());
    exports->Add(std::move(writer), std::move(file));
  }
  return exports;
}

// The pictures of damaged frames, when asked for; their folder must exist, as a log folder the
// user names must. Returns null, having told why, when none can be drawn.
std::unique_ptr<cli::FramePictures> MakePictures(
    const CommandLine& line, const check::CheckOptions& options,
    const std::vector<check::CheckRun::PathToCheck>& paths, bool& refused) {
  refused = false;
  if (!line.frames_dir) return nullptr;
  refused = true;
  // The module loaded and tried here, once: without it no picture can be drawn, and the run
  // stops before checking anything.
  std::string why;
  if (!pictures::MakePainter(&why)) {
    cli::PrintError("quorvel-check: --frames: {}\n", check::TerminalText(why));
    return nullptr;
  }
  std::error_code error;
  const check::FileKind kind = check::os::KindOf(*line.frames_dir, error);
  if (kind != check::FileKind::kFolder) {
    cli::PrintError(fmt::runtime(Tr("quorvel-check: папка изображений {}: {}\n")),
                    check::TerminalText(*line.frames_dir),
                    error ? error.message() : std::string(Tr("это не папка")));
    return nullptr;
  }
  refused = false;
  // Without the report, every format, as the exports count them.
  const bool all_formats = options.all_formats || line.no_log;
  return std::make_unique<cli::FramePictures>(
      cli::PictureChoice{*line.frames_dir, !line.frames_plain, all_formats},
      InputIdentities(paths));
}

// Tells the pictures not written; whether there were any.
bool TellPicturesFailed(const cli::FramePictures* pictures) {
  if (!pictures) return false;
  for (const cli::PictureFailure& failure : pictures->Failures()) {
    cli::PrintError(fmt::runtime(Tr("quorvel-check: изображение {} не записано: {}\n")),
                    check::TerminalText(failure.path), failure.reason);
  }
  return !pictures->Failures().empty();
}

// The run an interrupt ends, for the last line of its log that says so.
std::atomic<check::CheckRun*> interrupted_run{nullptr};

void NoteInterrupt() {
  check::CheckRun* const run = interrupted_run.load();
  if (run == nullptr || !run->Interrupt()) return;
  // A script that ended the check finds its log by this line, as it finds a whole run's by the
  // last line on standard output.
  try {
    cli::PrintError(fmt::runtime(Tr("quorvel-check: проверка прервана; журнал: {}\n")),
                    check::TerminalText(run->LogFileName()));
  } catch (const std::exception&) {
    // No memory for the line: the log says it all the same.
  }
}

// Names the run to the interrupt for as long as it exists.
class InterruptedRun {
 public:
  explicit InterruptedRun(check::CheckRun& run) {
    interrupted_run = &run;
    check::os::SetInterruptNote(NoteInterrupt);
  }
  InterruptedRun(const InterruptedRun&) = delete;
  InterruptedRun& operator=(const InterruptedRun&) = delete;
  ~InterruptedRun() { interrupted_run = nullptr; }
};

bool WritesToStdout(const check::FrameExports* exports) {
  if (!exports) return false;
  const std::vector<const check::ExportFile*> files = exports->Files();
  return std::any_of(files.begin(), files.end(),
                     [](const check::ExportFile* file) { return file->ToStandardOutput(); });
}

void TellExportFailed(const check::ExportWriteError& error) {
  const std::string path = check::TerminalText(error.path());
  if (error.os_error() == std::errc::broken_pipe) {
    const std::string where =
        error.path() == check::ExportFile::kStandardOutput ? Tr("в стандартный вывод") : path;
    cli::PrintError(
        fmt::runtime(
            Tr("quorvel-check: выгрузка {} прервана: читавшая её программа закрыла канал ({})\n")),
        where, error.os_error().message());
  } else {
    cli::PrintError(fmt::runtime(Tr("quorvel-check: не удалось записать {}: {}\n")), path,
                    error.os_error().message());
  }
}

int ExportFailed(const check::ExportWriteError& error) {
  TellExportFailed(error);
  return kExitTrouble;
}

int ExportRefused(const check::OutputRefused& refused) {
  using Why = check::OutputRefused::Why;
  const std::string path = check::TerminalText(refused.path());
  const std::string other = check::TerminalText(refused.other());
  switch (refused.why()) {
    case Why::kInput:
      cli::PrintError(
          fmt::runtime(
              Tr("quorvel-check: выгрузка {} - это проверяемый файл {}; проверяемые файлы не "
                 "перезаписываются\n")),
          path, other);
      break;
    case Why::kLog:
      cli::PrintError(fmt::runtime(Tr("quorvel-check: выгрузка {} - это журнал {}\n")), path,
                      other);
      break;
    case Why::kOutput:
      cli::PrintError(fmt::runtime(Tr("quorvel-check: выгрузки {} и {} - один файл\n")), other,
                      path);
      break;
    case Why::kRecording:
    case Why::kExists:
      cli::PrintError(
          fmt::runtime(Tr("quorvel-check: {} - DV-запись; выгрузка не пишется поверх записей\n")),
          path);
      break;
  }
  return kExitTrouble;
}

int Main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");  // date-time text of the log's name and the decimal separator
  const bool terminal = cli::SetUpConsole();
  const std::vector<std::string> args = cli::Arguments(argc, argv);
  cli::SpeakChosenLanguage(args, check::ProgramPlaces().settings_dir);
  CommandLine line = ParseCommandLine(args);
  check::SetLogEncoding(
      line.log_encoding.value_or(check::DefaultLogEncoding(check::CurrentLanguage())));
  std::vector<check::CheckRun::PathToCheck> paths;
  for (const std::string& path : line.paths) paths.push_back(AsGiven(path));
  const check::UserPlaces places = check::ProgramPlaces();
  const check::CheckRun::PathToCheck log_dir =
      line.log_dir ? AsGiven(*line.log_dir) : check::CheckRun::PathToCheck{places.log_dir, {}};

  cli::TerminalProgress progress(!line.quiet && terminal);
  const check::CheckOptions chosen = ChosenOptions(line, places.settings_dir);
  const check::FixedOptions options(chosen);
  const check::SystemClock clock;
  check::CheckRun run(log_dir.path, options, progress, clock, log_dir.open_as);
  const InterruptedRun interruptible(run);
  std::unique_ptr<check::FrameExports> exports;
  try {
    exports = MakeExports(line, paths);
  } catch (const check::ExportWriteError& error) {
    return ExportFailed(error);
  } catch (const check::OutputRefused& refused) {
    return ExportRefused(refused);
  }
  bool pictures_refused = false;
  const std::unique_ptr<cli::FramePictures> pictures =
      MakePictures(line, chosen, paths, pictures_refused);
  if (pictures_refused) return kExitTrouble;
  check::Observers observers;
  observers.Add(exports.get());
  observers.Add(pictures.get());
  run.SetObserver(observers.Single());
  run.SetWriteLog(!line.no_log);
  run.CreateLogDirWhenMissing(!line.log_dir);
  try {
    run.Run(paths);
  } catch (const check::ReportFolderError& error) {
    cli::PrintError(fmt::runtime(Tr("quorvel-check: не удалось записать отчёт в папку {}: {}\n")),
                    check::TerminalText(error.folder()), error.os_error().message());
    return kExitTrouble;
  } catch (const check::ReportWriteError& error) {
    progress.Clear();
    cli::PrintError(fmt::runtime(Tr("quorvel-check: не удалось записать отчёт {}: {}\n")),
                    check::TerminalText(error.log_file_name()), error.os_error().message());
    return kExitTrouble;
  } catch (const check::ExportWriteError&) {
    // The last export failed, with no log to go on for: told below with the others.
  } catch (const check::OutputRefused& refused) {
    return ExportRefused(refused);
  }
  progress.Clear();
  const bool pictures_failed = TellPicturesFailed(pictures.get());
  const bool exports_failed = (exports && !exports->Failures().empty()) || pictures_failed;
  if (exports_failed) {
    if (exports) {
      for (const check::ExportWriteError& error : exports->Failures()) TellExportFailed(error);
    }
    if (line.no_log) return kExitTrouble;
  }
  if (!line.no_log) {
    // A script is given the path as it is, to open; a terminal shows it escaped. Standard
    // output that carries an export is no place for it: it goes to standard error then.
    if (!WritesToStdout(exports.get())) {
      cli::PrintOut(fmt::format("{}\n", cli::StdoutIsTerminal()
                                            ? check::TerminalText(run.LogFileName())
                                            : run.LogFileName()));
    } else {
      cli::PrintError("{}\n",
                      terminal ? check::TerminalText(run.LogFileName()) : run.LogFileName());
    }
  }
  const check::PathProblems& problems = run.Problems();
  if (exports_failed || problems.not_files + problems.unopened + problems.unreadable +
                                problems.unchecked + problems.no_frames >
                            0) {
    return kExitTrouble;
  }
  return run.Totals().FramesWithErrors > 0 ? kExitDamage : kExitClean;
}

}  // namespace

// Main handles the export and report errors it has words for; another exception passes out of it
// into RunProgram.
int main(int argc, char** argv) { return cli::RunProgram("quorvel-check", Main, argc, argv); }
