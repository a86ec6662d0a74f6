// quorvel-check as scripts call it: exit status, the log's path on standard output, the
// options, and paths made absolute.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/os/wide.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "check/report/report_log.h"
#include "dv/format.h"
#include "pictures/frame_picture.h"
#include "platform/os/file.h"
#include "platform/os/locale.h"
#include "platform/os/paths.h"
#include "platform/text/text_encoding.h"
#include "platform/user_dirs.h"
#include "tests/frame_builder.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;

class CliTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    return testing_dv::Put(dir_.path() + "/" + name, bytes);
  }

#ifdef _WIN32
  // Runs the checker from the temporary folder, its output into files; its CR LF line ends
  // read as LF.
  Result Check(const std::string& args) {
    const std::string out = dir_.path() + "\\out.txt";
    const std::string err = dir_.path() + "\\err.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto create = [&](const std::string& path) {
      return ::CreateFileW(check::os::Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = create(out);
    startup.hStdError = create(err);
    // Beside this test program. (Appended piece by piece: GCC 12 warns of an overlap that
    // cannot happen in "..." + std::string.)
    std::string line(1, '"');
    line.append(check::os::ProgramDir()).append("\\" QUORVEL_CHECK_BINARY "\" ").append(args);
    std::wstring command = check::os::Widen(line);
    PROCESS_INFORMATION process{};
    DWORD status = static_cast<DWORD>(-1);
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         check::os::Widen(dir_.path()).c_str(), &startup, &process)) {
      ::WaitForSingleObject(process.hProcess, INFINITE);
      ::GetExitCodeProcess(process.hProcess, &status);
      ::CloseHandle(process.hProcess);
      ::CloseHandle(process.hThread);
    }
    ::CloseHandle(startup.hStdOutput);
    ::CloseHandle(startup.hStdError);
    const auto lf = [](std::string text) {
      for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
      return text;
    };
    return {static_cast<int>(status), lf(Slurp(out)), lf(Slurp(err))};
  }
#else
  // Runs the checker from the temporary folder with standard input closed; `stdout_to` is the
  // shell's redirection of its standard output, by default to a file that is read back.
  Result Check(const std::string& args, std::string stdout_to = {}) {
    const std::string out = dir_.path() + "/out.txt";
    const std::string err = dir_.path() + "/err.txt";
    if (stdout_to.empty()) stdout_to = ">'" + out + "'";
    return RunInFolder(dir_.path(),
                       runner_ + "'" QUORVEL_CHECK_BINARY "' " + args + " " + stdout_to, out, err);
  }

  // Runs the checker as root without the capabilities that let root search any folder, when
  // the system lets them be dropped; returns whether folder `locked` (mode 0) now binds.
  bool LockedFolderBinds(const std::string& locked) {
    if (::geteuid() == 0) runner_ = "setpriv --bounding-set=-dac_override,-dac_read_search ";
    const std::string probe = "cd '" + dir_.path() + "' && " + runner_ + "test -d '" + locked +
                              "' && ! " + runner_ + "test -e '" + locked + "/x.dv'";
    return std::system(probe.c_str()) == 0;
  }

  std::string runner_;  // put before the checker's command
#endif

  TempDir dir_;
};

#ifndef _WIN32
// The OS's text for an error, as the checker gives it.
std::string OsMessage(int posix_error) { return std::generic_category().message(posix_error); }
#endif

TEST_F(CliTest, ExitStatus) {
  Bytes damaged = Frames(2);
  SetSta(damaged, VideoBlockOffset(3), 4);
  Put("clean.dv", Frames(2));
  Put("damaged.dv", damaged);
  std::filesystem::create_directory(Native(dir_.path() + kSep + "empty"));
  std::filesystem::create_directory(Native(dir_.path() + kSep + "tape"));
  Put(std::string("tape") + kSep + "damaged.dv", damaged);
  Put("ntsc.dv", ReadSample("ntsc.dv"));
  Put("empty.dv", Bytes{});
  Put("notes.txt", Bytes{'n', 'o', 't', 'e', 's', '\n'});
  const struct {
    const char* what;
    std::string args;
    int status;
  } cases[] = {
      {"clean", "--log-dir . clean.dv", 0},
      {"damaged", "--log-dir . clean.dv damaged.dv", 1},
      {"no file outranks damage", "--log-dir . damaged.dv missing.dv", 2},
      {"a folder: its files are checked", "--log-dir . tape", 1},
      {"a folder with nothing to check", "--log-dir . empty", 2},
      // Frames the report does not check: the run was not whole, as for a file not read.
      {"frames not checked", "--log-dir . clean.dv ntsc.dv", 2},
      {"frames not checked outrank damage", "--log-dir . damaged.dv ntsc.dv", 2},
      // No DV frame at all: an empty or failed capture, a file of another kind.
      {"an empty file", "--log-dir . clean.dv empty.dv", 2},
      {"a text file outranks damage", "--log-dir . damaged.dv notes.txt", 2},
      {"no frame is never clean, with every format either", "--all-formats --log-dir . empty.dv",
       2},
      {"no frame, exports alone", "--no-log --csv out.csv notes.txt", 2},
      // Checked with every format: clean, or damaged as any file.
      {"every format", "--all-formats --log-dir . clean.dv ntsc.dv", 0},
      {"every format, damaged", "--all-formats --log-dir . damaged.dv ntsc.dv", 1},
      {"the last of the two options holds", "--all-formats --no-all-formats --log-dir . ntsc.dv",
       2},
      // Without the report the exports take every format: nothing is left unchecked.
      {"exports alone", "--no-log --csv out.csv ntsc.dv", 0},
      {"unknown option", "--log-dir . --frobnicate clean.dv", 2},
      {"no path", "--log-dir .", 2},
      {"--log-dir without a folder", "clean.dv --log-dir", 2},
      {"log folder missing", "--log-dir ./nowhere clean.dv", 2},
      {"help", "--help", 0},
      {"version", "-V", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.args).status, c.status) << c.what;
}

TEST_F(CliTest, LogPathLastOnStdoutAndReportHasAbsolutePaths) {
  Put("clean.dv", Frames(3));
  const Result result =
      Check("--quiet --include-clean --duration --no-detailed --log-dir . ./clean.dv");
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_FALSE(result.out.empty());
  const std::string log = result.out.substr(0, result.out.size() - 1);
  EXPECT_EQ(result.out.back(), '\n');
  EXPECT_EQ(log.find(dir_.path() + kSep + "quorvel - "), 0u) << log;
  const std::string path = dir_.path() + kSep + "clean.dv";
  EXPECT_EQ(Slurp(log).substr(0, Slurp(log).find("\r\n\r\n")),
            check::Utf8ToCp1251("Файл " + path + " - нет ошибок\r\nФайл " + path +
                                ". Длительность - 3 кадров (00:00:00:03)"));
  EXPECT_TRUE(result.err.empty()) << result.err;  // not a terminal: no progress
}

TEST_F(CliTest, MessagesOnStandardError) {
  const Result missing = Check("--log-dir . missing.dv");
  EXPECT_NE(missing.err.find(dir_.path() + kSep + "missing.dv"), std::string::npos) << missing.err;
  const Result unwritable = Check("--log-dir ./nowhere missing.dv");
  EXPECT_NE(unwritable.err.find("не удалось записать отчёт"), std::string::npos) << unwritable.err;
  EXPECT_TRUE(unwritable.out.empty());
  EXPECT_EQ(Check("--version").out, "quorvel-check 0.0.2.1\n");
  EXPECT_NE(Check("--help").out.find("--include-clean"), std::string::npos);
}

// The help names the default log folder and the settings file, where the rule the window
// shares puts them for this copy of the program.
TEST_F(CliTest, HelpNamesItsFolders) {
#ifdef _WIN32
  const std::string program_dir = check::os::ProgramDir();  // the checker lies beside the tests
#else
  const std::string program_dir = Utf8(std::filesystem::path(QUORVEL_CHECK_BINARY).parent_path());
#endif
  const check::UserPlaces places = check::ChoosePlaces(check::FactsAbout(program_dir));
  const std::string help = Check("--help").out;
  EXPECT_NE(help.find("\nПапка журнала по умолчанию: " + places.log_dir + "\n"), std::string::npos)
      << help;
  EXPECT_NE(help.find("\nФайл настроек окна: " + places.settings_dir + kSep + "settings.ini\n"),
            std::string::npos)
      << help;
}

// A path that is no regular file is told with the OS's own reason for not finding it, or with
// what it names; the check goes on and ends with status 2.
TEST_F(CliTest, WhyAPathIsNoFile) {
  Put("clean.dv", Frames(1));
  const std::string dir = dir_.path();
  std::filesystem::create_directory(Native(dir + kSep + "empty"));
#ifdef _WIN32
  const std::string missing = std::system_category().message(ERROR_FILE_NOT_FOUND);
#else
  const std::string missing = OsMessage(ENOENT);
  ASSERT_EQ(::symlink("loop", (dir + "/loop").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/locked").c_str(), 0700), 0);
  Put("locked/x.dv", Frames(1));
  ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0), 0);
  const bool locked_binds = LockedFolderBinds("locked");
  const std::string long_name(300, 'x');
#endif
  const struct {
    const char* what;
    std::string arg;
    std::string shown;  // the path as the message names it
    std::string reason;
  } cases[] = {
      {"missing", "missing.dv", dir + kSep + "missing.dv", missing},
      {"a folder with nothing to check", "empty", dir + kSep + "empty",
       "папка без файлов для проверки"},
#ifndef _WIN32
      {"a symlink loop", "loop", dir + "/loop", OsMessage(ELOOP)},
      {"a name too long", long_name, dir + "/" + long_name, OsMessage(ENAMETOOLONG)},
      {"a path through a file", "clean.dv/x.dv", dir + "/clean.dv/x.dv", OsMessage(ENOTDIR)},
      {"a folder that cannot be searched", "locked/x.dv", dir + "/locked/x.dv", OsMessage(EACCES)},
      // Named as a folder to check: the OS's reason it cannot be listed.
      {"a folder that cannot be read", "locked", dir + "/locked", OsMessage(EACCES)},
      {"a FIFO", "fifo", dir + "/fifo", "не обычный файл, а канал (FIFO)"},
      {"a device", "/dev/null", "/dev/null", "не обычный файл, а устройство"},
#endif
  };
  for (const auto& c : cases) {
#ifndef _WIN32
    if (c.arg.starts_with("locked") && !locked_binds) continue;  // root, and no way to bind it
#endif
    const Result result = Check("--log-dir . " + c.arg);
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.err, "quorvel-check: предупреждение: " + c.shown + ": " + c.reason +
                              "; файл не проверен\n")
        << c.what;
  }
#ifndef _WIN32
  ::chmod((dir + "/locked").c_str(), 0700);
  if (!locked_binds) GTEST_SKIP() << "root searches any folder here: no EACCES case";
#endif
}

#ifndef _WIN32
// A name holding control characters: "?" for each in the report, so that its line stays one
// line and no summary can be forged; escaped in the messages, so that it drives no terminal.
TEST_F(CliTest, ControlCharactersInNames) {
  const std::string name = "a\r\n\r\nИТОГО ОБРАБОТАНО:\r\n\x1b[2J.dv";
  Put(name, Frames(1));
  const Result result = Check("--include-clean --log-dir . '" + name + "' 'gone\x1b]0;x\a.dv'");
  EXPECT_EQ(result.status, 2);
  const std::string log = Slurp(result.out.substr(0, result.out.find('\n')));
  EXPECT_EQ(log.substr(0, log.find("\r\n\r\n")),
            check::Utf8ToCp1251("Файл " + dir_.path() + "/a????ИТОГО ОБРАБОТАНО:???[2J.dv" +
                                " - нет ошибок\r\nФайл " + dir_.path() +
                                "/gone?]0;x?.dv - не удалось открыть: " + OsMessage(ENOENT)));
  EXPECT_EQ(result.err, "quorvel-check: предупреждение: " + dir_.path() +
                            R"(/gone\x1b]0;x\a.dv: )" + OsMessage(ENOENT) + "; файл не проверен\n");
}

// On a terminal the progress line and the log's path show controls escaped too; the only
// control sequences are the progress line's own.
TEST_F(CliTest, ControlCharactersOnATerminal) {
  if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1)";
  const std::string logs = "logs\x1b]0;x\a";
  ASSERT_EQ(::mkdir((dir_.path() + "/" + logs).c_str(), 0700), 0);
  Put("z\x1b[2J.dv", Frames(2));
  const std::string out = dir_.path() + "/terminal.txt";
  const std::string command = "cd '" + dir_.path() + "' && LC_ALL=C script -qec \"'" +
                              QUORVEL_CHECK_BINARY + "' --log-dir '" + logs +
                              "' 'z\x1b[2J.dv'\" /dev/null >'" + out + "' </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string shown = Slurp(out);
  EXPECT_NE(shown.find(R"(Обрабатывается файл z\x1b[2J.dv)"), std::string::npos) << shown;
  EXPECT_NE(shown.find(dir_.path() + R"(/logs\x1b]0;x\a/quorvel - )"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b]"), std::string::npos) << shown;
}

// Standard output that cannot take what is printed: status 2 and the reason on standard
// error, for the log's path as for the help and the version.
TEST_F(CliTest, StdoutThatCannotBeWritten) {
  Put("clean.dv", Frames(1));
  const struct {
    const char* what;
    std::string args;
    std::string stdout_to;
    int error;
  } cases[] = {
      {"the log's path on a full disk", "--log-dir . clean.dv", ">/dev/full", ENOSPC},
      {"the help on a full disk", "--help", ">/dev/full", ENOSPC},
      {"the version on a full disk", "--version", ">/dev/full", ENOSPC},
      {"closed", "--log-dir . clean.dv", ">&-", EBADF},
  };
  for (const auto& c : cases) {
    const Result result = Check(c.args, c.stdout_to);
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.err, "quorvel-check: не удалось записать в стандартный вывод: " +
                              OsMessage(c.error) + "\n")
        << c.what;
  }
}

// Standard error that cannot be written (a full disk, a terminal gone): the messages are let
// go, and the program still ends with its report and its exit status instead of an abort.
TEST_F(CliTest, StderrThatCannotBeWritten) {
  Put("clean.dv", Frames(1));
  const struct {
    const char* what;
    std::string args;
    bool report;  // a report is written
  } cases[] = {
      {"a warning about a path that is no file", "--include-clean --log-dir . missing.dv clean.dv",
       true},
      {"a log folder that takes no file", "--log-dir missing-folder clean.dv", false},
      {"a wrong command line", "--no-such-option clean.dv", false},
  };
  for (const auto& c : cases) {
    const std::string command = "cd '" + dir_.path() + "' && '" QUORVEL_CHECK_BINARY "' " + c.args +
                                " >/dev/null 2>/dev/full </dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << c.what;
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().extension() == ".log") log = Slurp(entry.path().string());
      if (entry.path().extension() == ".log") std::filesystem::remove(entry.path());
    }
    EXPECT_EQ(log.find(check::Utf8ToCp1251("ИТОГО ОБРАБОТАНО:")) != std::string::npos, c.report)
        << c.what;
  }
}

// Started with its standard streams closed, the checker keeps their numbers from the files it
// opens: a report log that took the number of standard error would get the warnings.
TEST_F(CliTest, ClosedStandardStreamsLeaveTheReportAlone) {
  Put("clean.dv", Frames(1));
  const std::string command = "cd '" + dir_.path() +
                              "' && '" QUORVEL_CHECK_BINARY
                              "' --include-clean --log-dir . missing.dv clean.dv <&- >&- 2>&-";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    if (entry.path().extension() == ".log") log = Slurp(entry.path().string());
  }
  EXPECT_EQ(log.substr(0, log.find("\r\n\r\n")),
            check::Utf8ToCp1251("Файл " + dir_.path() +
                                "/missing.dv - не удалось открыть: " + OsMessage(ENOENT) +
                                "\r\nФайл " + dir_.path() + "/clean.dv - нет ошибок"));
}
#endif

// A log folder that takes no file is told before any input is looked at.
TEST_F(CliTest, LogFolderThatTakesNoFileStopsBeforeAnyInput) {
  Put("clean.dv", Frames(1));
  const Result result = Check("--log-dir ./nowhere missing.dv clean.dv");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.find("quorvel-check: не удалось записать отчёт в папку " + dir_.path() +
                            kSep + "nowhere: "),
            0u)
      << result.err;
  EXPECT_EQ(result.err.find("missing.dv"), std::string::npos) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
#ifndef _WIN32
  // A folder name that would drive a terminal is told escaped.
  const Result escaped = Check("--log-dir 'nowhere\x1b]0;x\a' clean.dv");
  EXPECT_EQ(escaped.err.find("quorvel-check: не удалось записать отчёт в папку " + dir_.path() +
                             R"(/nowhere\x1b]0;x\a: )"),
            0u)
      << escaped.err;
#endif
}

// Another live run holds the log this run would write (here this test stands for it, for every
// second the run may begin in): the run writes its own log beside it, whole, and names it.
TEST_F(CliTest, LogHeldByALiveRunGetsANumberedLog) {
  std::setlocale(LC_ALL, "C");  // as the checker's
  std::vector<check::os::FileHandle> held;
  std::tm now = check::os::LocalNow();
  now.tm_sec -= 1;
  for (int second = 0; second < 60; ++second, ++now.tm_sec) {
    std::tm t = now;
    std::mktime(&t);
    check::os::FileHandle log{};
    std::error_code error;
    ASSERT_EQ(check::os::OpenLog(check::LogFileName(dir_.path(), t), log, error),
              check::os::LogOpening::kOpened)
        << error.message();
    held.push_back(log);
  }
  Put("clean.dv", Frames(1));
  const Result result = Check("--quiet --log-dir . clean.dv");
  for (const check::os::FileHandle log : held) check::os::CloseLog(log);
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_TRUE(result.out.ends_with(" (2).log\n")) << result.out;
  const std::string log = result.out.substr(0, result.out.size() - 1);
  EXPECT_EQ(Slurp(log),
            check::Utf8ToCp1251("\r\nИТОГО ОБРАБОТАНО:\r\n"
                                "1 файлов. Из них 0 содержат ошибки (0.000000%)\r\n"
                                "1 кадров. Из них 0 содержат ошибки (0.000000%)\r\n"
                                "1620 DV макроблоков. Из них 0 содержат ошибки (0.000000%)\r\n"));
  EXPECT_EQ(Slurp(log.substr(0, log.size() - 8) + ".log"), "");  // the held log, untouched
}

}  // namespace

namespace {

bool HasLog(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(Native(dir))) {
    if (Utf8(entry.path().filename()).starts_with("quorvel - ")) return true;
  }
  return false;
}

// The exports go to their files, and with --no-log no report is written and no path told.
TEST_F(CliTest, ExportsWithoutTheLog) {
  Bytes damaged = Frames(2);
  SetSta(damaged, VideoBlockOffset(3), 4);
  Put("damaged.dv", damaged);
  const Result result = Check("--quiet --no-log --log-dir . --csv out.csv damaged.dv");
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(HasLog(dir_.path()));
  const std::string csv = Slurp(dir_.path() + kSep + "out.csv");
  EXPECT_EQ(csv.substr(0, 18), "file,frame,offset,");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;
}

// The map's contact sheet from the command line: the damaged frame drawn, or, in a build that
// draws no pictures, the line that says why; the run's status the same either way.
TEST_F(CliTest, MapShowsTheDamagedFrames) {
  Bytes sample = ReadSample("pal.dv");
  SetSta(sample, VideoBlockOffset(3), 4);
  Put("damaged.dv", sample);
  const Result result = Check("--quiet --log-dir . --map map.html damaged.dv");
  EXPECT_EQ(result.status, 1) << result.err;
  const std::string map = Slurp(dir_.path() + kSep + "map.html");
  if (pictures::CanDrawPictures()) {
    EXPECT_NE(map.find("<h3>Повреждённые кадры: все 1<"), std::string::npos);
    EXPECT_NE(map.find("<img src=\"data:image/png;base64,"), std::string::npos);
  } else {
    EXPECT_NE(map.find("<p class=\"no-pictures\">Изображений повреждённых кадров нет: "),
              std::string::npos);
    EXPECT_EQ(map.find("<section class=\"sheet\">"), std::string::npos);
  }
}

// An export to standard output, by any name of it: the log's path is told on standard error
// then, never mixed into the export.
TEST_F(CliTest, ExportToStandardOutput) {
  Put("clean.dv", Frames(2));
  const struct {
    std::string args;
    std::string starts;  // the export's first bytes
  } cases[] = {
      {"--csv -", "file,frame,offset,"},
      {"--json -", "{"},
#ifndef _WIN32
      {"--csv /dev/fd/1", "file,frame,offset,"},
      // The file standard output was sent to (out.txt), by its own name.
      {"--csv out.txt", "file,frame,offset,"},
#endif
  };
  for (const auto& c : cases) {
    const Result result = Check("--quiet --log-dir . " + c.args + " clean.dv");
    EXPECT_EQ(result.status, 0) << c.args << ": " << result.err;
    EXPECT_EQ(result.out.substr(0, c.starts.size()), c.starts) << c.args;
    EXPECT_EQ(result.out.find("quorvel - "), std::string::npos) << c.args << ": " << result.out;
    EXPECT_EQ(result.err.find(dir_.path() + kSep + "quorvel - "), 0u)
        << c.args << ": " << result.err;
  }
  const Result csv = Check("--quiet --log-dir . --csv - clean.dv");
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 3) << csv.out;
}

// An export that cannot be written stops the run before any input is read: the damaged file
// would otherwise have started a report.
TEST_F(CliTest, UnwritableExportStopsBeforeReading) {
  Bytes damaged = Frames(1);
  SetSta(damaged, VideoBlockOffset(3), 4);
  Put("damaged.dv", damaged);
  const struct {
    const char* what;
    std::string args;
    std::string told;  // in the message
  } cases[] = {
      {"a folder", "--csv .", "."},
      {"in a missing folder", "--csv nowhere/out.csv", "nowhere/out.csv"},
      {"one file for two exports", "--csv out.csv --csv out.csv", "out.csv"},
  };
  for (const auto& c : cases) {
    const Result result = Check("--quiet --log-dir . " + c.args + " damaged.dv");
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_NE(result.err.find(c.told), std::string::npos) << c.what << ": " << result.err;
    EXPECT_FALSE(HasLog(dir_.path())) << c.what;
  }
}

// An export that would replace a file to be checked, a capture named by mistake (a shell glob
// right after --csv), or another export, by whatever name or link: refused before any input
// is read, naming both files; every file stays as it was and nothing is left beside them.
TEST_F(CliTest, ExportNeverReplacesAnInputOrAnotherExport) {
  Bytes damaged = Frames(1);
  SetSta(damaged, VideoBlockOffset(3), 4);
  const std::string x = Put("x.dv", damaged);
  Put("y.dv", Frames(1));
  std::vector<std::string> files = {"x.dv", "y.dv"};
#ifndef _WIN32
  ASSERT_EQ(::link(x.c_str(), (dir_.path() + "/hard.dv").c_str()), 0);
  ASSERT_EQ(::symlink("x.dv", (dir_.path() + "/link.dv").c_str()), 0);
  files.insert(files.end(), {"hard.dv", "link.dv"});
#endif
  std::sort(files.begin(), files.end());
  // The message for an export `name` that is the input x.dv, named as the checker names it.
  const std::string named = dir_.path() + kSep + "x.dv";
  const auto input = [&](const std::string& name) {
    return "выгрузка " + name + " - это проверяемый файл " + named +
           "; проверяемые файлы не перезаписываются";
  };
  const std::string absolute = dir_.path() + kSep + "out.csv";
  const struct {
    const char* what;
    std::string args;
    std::string told;  // on standard error, after "quorvel-check: "
  } cases[] = {
      {"a capture after --csv, as a shell glob gives it", "--csv x.dv y.dv",
       "x.dv - DV-запись; выгрузка не пишется поверх записей"},
      {"the input by the same name", "--csv x.dv x.dv", input("x.dv")},
      {"the input by another name", "--json ./x.dv x.dv", input("./x.dv")},
      {"the input by its absolute name", "--map \"" + named + "\" y.dv x.dv", input(named)},
#ifndef _WIN32
      {"a hard link to the input", "--csv hard.dv x.dv", input("hard.dv")},
      {"a symbolic link to the input", "--csv link.dv x.dv", input("link.dv")},
      {"standard output by two names", "--csv - --json /dev/stdout y.dv",
       "выгрузки - и /dev/stdout - один файл"},
#endif
      {"one new file by two names", "--csv out.csv --json ./out.csv y.dv",
       "выгрузки out.csv и ./out.csv - один файл"},
      {"one new file by its absolute name", "--csv out.csv --map \"" + absolute + "\" y.dv",
       "выгрузки out.csv и " + absolute + " - один файл"},
  };
  for (const auto& c : cases) {
    const Result result = Check("--quiet --log-dir . " + c.args);
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.err, "quorvel-check: " + c.told + "\n") << c.what;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(Native(dir_.path()))) {
      const std::string name = Utf8(entry.path().filename());
      if (name != "out.txt" && name != "err.txt") left.push_back(name);
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, files) << c.what;  // no log, no export, no temporary file
    EXPECT_EQ(Slurp(x), AsText(damaged)) << c.what;
  }
}

// A name as long as the folder takes is a name an export takes: its temporary file's name does
// not grow with it.
// The run's own files in the folder it checks are never checked nor counted: its exports, the
// files they are written aside to, one an export replaces, its log; nor is a file another run
// writes aside, DV frames and all.
TEST_F(CliTest, TheRunsOwnFilesInAFolderCheckedAreLeftOut) {
  const std::string tape = dir_.path() + kSep + "tape";
  std::filesystem::create_directory(Native(tape));
  Put(std::string("tape") + kSep + "x.dv", Frames(1));
  Put(std::string("tape") + kSep + "out.csv", Bytes{'o', 'l', 'd', '\n'});  // an earlier run's
  Put(std::string("tape") + kSep + ".quorvel-Ab3dE9.part", Frames(2));      // another run's
  const std::string in_tape = std::string("tape") + kSep;
  const Result result = Check("--quiet --include-clean --log-dir tape --csv " + in_tape +
                              "out.csv --json " + in_tape + "out.json tape");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Slurp(result.out.substr(0, result.out.size() - 1)),
            check::Utf8ToCp1251("Файл " + tape + kSep +
                                "x.dv - нет ошибок\r\n"
                                "\r\nИТОГО ОБРАБОТАНО:\r\n"
                                "1 файлов. Из них 0 содержат ошибки (0.000000%)\r\n"
                                "1 кадров. Из них 0 содержат ошибки (0.000000%)\r\n"
                                "1620 DV макроблоков. Из них 0 содержат ошибки (0.000000%)\r\n"));
  const std::string csv = Slurp(tape + kSep + "out.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;  // the heading and x.dv's frame
  EXPECT_EQ(Slurp(tape + kSep + "out.json").find(".part"), std::string::npos);
}

TEST_F(CliTest, ExportNamedAsLongAsTheFolderTakes) {
  Put("x.dv", Frames(1));
  const std::string name = std::string(250, 'e') + ".csv";  // 254 bytes of the 255 allowed
  const Result result = Check("--quiet --no-log --csv " + name + " x.dv");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Slurp(dir_.path() + kSep + name).substr(0, 18), "file,frame,offset,");
}

// A run that fails part way leaves no export under its name, nor a temporary file.
TEST_F(CliTest, FailedRunLeavesNoExport) {
  Put("clean.dv", Frames(1));
  const Result result = Check("--quiet --log-dir ./nowhere --csv out.csv clean.dv");
  EXPECT_EQ(result.status, 2);
  for (const auto& entry : std::filesystem::directory_iterator(Native(dir_.path()))) {
    EXPECT_FALSE(Utf8(entry.path().filename()).starts_with("out.csv")) << entry.path();
  }
}

#ifdef _WIN32
// The Windows build has no libavcodec: --frames is refused before anything is read.
TEST_F(CliTest, FramesRefusedWithoutLibavcodec) {
  Put("x.dv", Frames(1));
  const Result result = Check("--quiet --log-dir . --frames . x.dv");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("libavcodec"), std::string::npos) << result.err;
  EXPECT_FALSE(HasLog(dir_.path()));
}
#else
// The PNGs in folder `dir`, by name.
std::vector<std::string> PngsIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dir))) {
    names.push_back(Utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::uint32_t Big32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

struct FramesCase {
  const char* sample;
  const char* options;
  int width, height;  // of the PNG; 0: none written
  int sar_num, sar_den;
};

class FramesTest : public CliTest, public ::testing::WithParamInterface<FramesCase> {};

// Two copies of a sample's first frame, the second damaged in three blocks: one PNG, named by
// the frame's number, of the frame's stored size and pixel aspect ratio; its pixels those
// ffmpeg's own marking filter and decoder give, or with --frames-plain its plain decode.
TEST_P(FramesTest, OnePngPerDamagedFrame) {
  const FramesCase& c = GetParam();
  const std::string sample = Slurp(std::string(QUORVEL_TEST_DATA) + "/" + c.sample);
  const dv::Format* format = dv::FrameFormatAt(AsBytes(sample));
  ASSERT_NE(format, nullptr);
  Bytes file(sample.begin(), sample.begin() + format->frame_size());
  file.insert(file.end(), file.begin(), file.end());
  for (int n : {5, format->video_blocks() / 3, format->video_blocks() - 1}) {
    SetSta(file, format->frame_size() + VideoBlockOffset(n), 0x7);
  }
  Put("tape 1.dv", file);
  std::filesystem::create_directory(dir_.path() + "/pics");
  const Result result =
      Check(std::string("--quiet --log-dir . ") + c.options + " --frames pics 'tape 1.dv'");
  const std::vector<std::string> pngs = PngsIn(dir_.path() + "/pics");
  if (c.width == 0) {
    EXPECT_TRUE(pngs.empty()) << pngs.front();
    return;
  }
  EXPECT_EQ(result.status, 1) << result.err;
  ASSERT_EQ(pngs, std::vector<std::string>{"tape 1_000001.png"});
  const std::string png = Slurp(dir_.path() + "/pics/" + pngs[0]);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(Big32(png, 16), static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(Big32(png, 20), static_cast<std::uint32_t>(c.height));
  const std::size_t phys = png.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  EXPECT_EQ(Big32(png, phys + 4), static_cast<std::uint32_t>(c.sar_num));
  EXPECT_EQ(Big32(png, phys + 8), static_cast<std::uint32_t>(c.sar_den));

  if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "no ffmpeg to compare";
  const bool plain = std::string_view(c.options).find("--frames-plain") != std::string::npos;
  const std::string frame1 = "-vf 'select=eq(n\\,1)' -frames:v 1 -f rawvideo -pix_fmt rgb24";
  // The marked frames through ffmpeg's filter first, into a file of their own.
  const std::string mark =
      "ffmpeg -v error -i 'tape 1.dv' -c:v copy -bsf:v dv_error_marker=color=magenta -f rawvideo "
      "marked.dv";
  if (!plain) {
    ASSERT_EQ(RunInFolder(dir_.path(), mark, "/dev/null", "/dev/null").status, 0);
  }
  const std::string reference = std::string("ffmpeg -v error -f dv -i ") +
                                (plain ? "'tape 1.dv' " : "marked.dv ") + frame1 + " ref.rgb";
  const std::string ours = "ffmpeg -v error -i 'pics/tape 1_000001.png' -f rawvideo ours.rgb";
  ASSERT_EQ(RunInFolder(dir_.path(), reference, "/dev/null", "/dev/null").status, 0);
  ASSERT_EQ(RunInFolder(dir_.path(), ours, "/dev/null", "/dev/null").status, 0);
  const std::string expected = Slurp(dir_.path() + "/ref.rgb");
  EXPECT_EQ(expected.size(), static_cast<std::size_t>(c.width) * c.height * 3);
  EXPECT_TRUE(Slurp(dir_.path() + "/ours.rgb") == expected) << "pixels differ from ffmpeg's";
}

INSTANTIATE_TEST_SUITE_P(
    Samples, FramesTest,
    ::testing::Values(
        // 625/50 DV25, 4:3, marked.
        FramesCase{"pal.dv", "", 720, 576, 16, 15},
        // The same as it plays.
        FramesCase{"pal.dv", "--frames-plain", 720, 576, 16, 15},
        // 16:9.
        FramesCase{"dv25_625_wide_32k.dv", "", 720, 576, 64, 45},
        // 525/60 is no format the report checks by default: no picture.
        FramesCase{"ntsc.dv", "--no-all-formats", 0, 0, 0, 0},
        FramesCase{"ntsc.dv", "--all-formats", 720, 480, 8, 9},
        // DVCPRO50 625/50 is checked by default, channel by channel: one picture of the frame.
        FramesCase{"dvcpro50_625.dv", "--no-all-formats", 720, 576, 16, 15},
        FramesCase{"dvcprohd_1080i50.dv", "--all-formats", 1440, 1080, 4, 3},
        FramesCase{"dvcprohd_720p50.dv", "--all-formats --frames-plain", 960, 720, 4, 3}),
    [](const ::testing::TestParamInfo<FramesCase>& info) { return std::to_string(info.index); });

TEST_F(CliTest, FramesFolder) {
  Put("clean.dv", Frames(3));
  // A clean file: no picture, and the check as ever.
  std::filesystem::create_directory(dir_.path() + "/pics");
  Result result = Check("--quiet --log-dir . --frames pics clean.dv");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(PngsIn(dir_.path() + "/pics").empty());
  // A missing folder is not made (as a log folder named is not): refused before any reading.
  result = Check("--quiet --no-log --csv out.csv --frames missing clean.dv");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("missing"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/missing"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/out.csv"));
  // --frames-plain alone is a mistake of the command line.
  EXPECT_EQ(Check("--quiet --frames-plain clean.dv").status, 2);
  // The pictures' folder inside a folder checked is never walked into: neither this run's
  // pictures nor an earlier run's are checked or counted (the second run meets the first's).
  Bytes damaged = ReadSample("pal.dv");
  SetSta(damaged, VideoBlockOffset(5), 0x7);
  std::filesystem::create_directories(dir_.path() + "/tape/pics");
  Put("tape/a.dv", damaged);
  for (int run = 0; run < 2; ++run) {
    result = Check("--quiet --log-dir . --frames tape/pics tape");
    EXPECT_EQ(result.status, 1) << run << ": " << result.err;
    EXPECT_EQ(PngsIn(dir_.path() + "/tape/pics"), std::vector<std::string>{"a_000000.png"});
    const std::string log = Slurp(result.out.substr(0, result.out.size() - 1));
    EXPECT_NE(log.find(check::Utf8ToCp1251("1 файлов. Из них 1 содержат ошибки")),
              std::string::npos)
        << run << ": " << log;
  }
}
#endif

}  // namespace
