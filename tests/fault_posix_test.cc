// Faults from outside the program that only a POSIX system lets a test inject, while a check
// runs or through quorvel-check: a report that stops growing mid-run (the file size limit), no
// file descriptor left, sockets, FIFOs, paths near the system's length limit (made with
// mkdirat, below a folder whose absolute path is past it), and memory that runs out under the
// shell's ulimit. Windows has no such limits a process can set on itself, nor these kinds of
// file. Each case asserts what the user is told and what is left on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "check/check_run.h"
#include "check/report/report_log.h"
#include "platform/os/interrupt.h"
#include "platform/text/text_encoding.h"
#include "split/split_run.h"
#include "tests/failing_allocation.h"
#include "tests/frame_builder.h"
#include "tests/support/check_run_fakes.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;
using dv::kFrameSize;
namespace fs = std::filesystem;

std::string Cp(std::string_view utf8) { return check::Utf8ToCp1251(utf8); }

// Folders nested under `base` until the path is `length` characters long, each name at most
// 200 characters (the system allows 255); returns the path, whose last folder is made.
std::string DeepFolder(const std::string& base, std::size_t length) {
  std::string path = base;
  for (char c = 'a'; path.size() < length; ++c) {
    const std::size_t name = std::min<std::size_t>(200, length - path.size() - 1);
    path.append(1, '/').append(std::max<std::size_t>(name, 1), c);
    if (::mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("mkdir " + path);
  }
  return path;
}

// Folders nested in the open folder `at` by relative names, each of 200 characters, until the
// relative path is 1500 characters long; returns it. Below a folder of 3000 characters, its
// absolute form is past the system's limit of 4096.
std::string DeepRelativeFolder(int at) {
  std::string relative;
  for (char c = 'a'; relative.size() < 1500; ++c) {
    if (!relative.empty()) relative.append(1, '/');
    relative.append(200, c);
    if (::mkdirat(at, relative.c_str(), 0700) != 0) throw std::runtime_error("mkdirat " + relative);
  }
  return relative;
}

// The size a file written by this process may reach: set now, the old limit back at scope
// end. The signal the system sends at the limit is ignored meanwhile, so that a write fails
// with EFBIG instead: a device that is full for this process only.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }
  void Set(std::size_t bytes) {
    const rlimit limit{static_cast<rlim_t>(bytes), old_.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

// One type for the suite's cases in this file and in fault_test.cc.
using FaultTest = CheckRunFixture;

// The report's file stops growing mid-run, right after a line or inside the next one: the
// run ends there with the OS's error, every line written before stays as it was, no part of
// the line that failed stays, and the next file is never started.
TEST_F(FaultTest, ReportThatCannotGrowKeepsTheLinesWrittenBefore) {
  Bytes frames = Frames(4);
  SetSta(frames, VideoBlockOffset(0), 1);
  SetSta(frames, 2 * kFrameSize + VideoBlockOffset(0), 2);
  const std::string first = Put("first.dv", frames);
  const std::string second = Put("second.dv", Frames(1));
  const struct {
    const char* what;
    std::size_t room;  // bytes the log may still take once frame 0's lines are in
  } cases[] = {
      {"full right after frame 0's lines", 0},
      {"full 7 bytes into frame 2's first line", 7},
  };
  for (const auto& c : cases) {
    ::unlink(log_path().c_str());
    display_ = RecordingDisplay();
    std::string before;
    FileSizeLimit limit;
    display_.on_events = [&](int windows) {
      if (windows != 1) return;
      before = Slurp(log_path());
      limit.Set(before.size() + c.room);
    };
    check::CheckRun run(dir_.path(), options_, display_, clock_);
    try {
      run.Run({first, second});
      ADD_FAILURE() << c.what << ": no error";
    } catch (const check::ReportWriteError& error) {
      EXPECT_EQ(error.os_error().value(), EFBIG) << c.what;
      EXPECT_EQ(error.log_file_name(), log_path()) << c.what;
    }
    EXPECT_EQ(before, Cp("Файл " + first +
                         "\r\n Обнаружена ошибка в кадре 0 / 00:00:00:00 (нет DV TC) Ошибочных 1 "
                         "из 1620 блоков. Виды ошибок:\r\n  STA = 01h; ошибок - 1\r\n"))
        << c.what;
    EXPECT_EQ(Slurp(log_path()), before) << c.what;
    EXPECT_EQ(run.Totals().FramesTotal, 3) << c.what;  // stopped at frame 2's first line
    EXPECT_EQ(display_.Of("file"), std::vector<std::string>{"first.dv"}) << c.what;
  }
}

// An input file that cannot be opened, here because the process has no file descriptor left
// when its turn comes: the user is told, the report says so with the OS's reason where the
// clean file line would call it fine, and the run goes on.
TEST_F(FaultTest, InputThatCannotBeOpened) {
  options_.options = {.include_clean = true, .detailed = true, .duration = true};
  const std::string first = Put("first.dv", Frames(1));
  const std::string second = Put("second.dv", Frames(2));
  const std::string third = Put("third.dv", Frames(1));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  display_.on_call = [&](std::string_view kind, std::string_view value) {
    if (kind == "file" && value == "second.dv") {
      const int lowest_free = ::open("/dev/null", O_RDONLY);
      ::close(lowest_free);
      const rlimit none_left{static_cast<rlim_t>(lowest_free), old.rlim_max};
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none_left), 0);
    } else if (kind == "error") {
      ::setrlimit(RLIMIT_NOFILE, &old);
    }
  };
  const std::string report = Run({first, second, third});
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(display_.Of("error"), std::vector<std::string>{"not opened " + second});
  EXPECT_EQ(report, Cp("Файл " + first + " - нет ошибок\r\nФайл " + first +
                       ". Длительность - 1 кадров (00:00:00:01)\r\nФайл " + second +
                       " - не удалось открыть: Too many open files\r\nФайл " + third +
                       " - нет ошибок\r\nФайл " + third +
                       ". Длительность - 1 кадров (00:00:00:01)\r\n\r\nИТОГО ОБРАБОТАНО:\r\n"
                       "3 файлов. Из них 0 содержат ошибки (0.000000%)\r\n"
                       "2 кадров. Из них 0 содержат ошибки (0.000000%)\r\n"
                       "3240 DV макроблоков. Из них 0 содержат ошибки (0.000000%)\r\n"));
}

// Paths of 4000 characters, just under the system's limit of 4096 with the name's end: a
// file that deep is checked and named whole in the report.
TEST_F(FaultTest, InputPathOf4000Characters) {
  const std::string folder = DeepFolder(dir_.path(), 4000 - 5);
  Bytes frames = Frames(2);
  SetSta(frames, kFrameSize + VideoBlockOffset(1), 6);
  const std::string path = folder + "/x.dv";
  ASSERT_EQ(path.size(), 4000u);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(frames.data()),
             static_cast<std::streamsize>(frames.size()));
  const std::string report = Run({path});
  EXPECT_EQ(totals_.FramesTotal, 2);
  EXPECT_EQ(report.find(Cp("Файл " + path + "\r\n Обнаружена ошибка в кадре 1 ")), 0u);
}

// The same faults through quorvel-check, where the user sees only the exit status, standard
// error and the files left behind.
class CliFaultTest : public ::testing::Test {
 protected:
  // Runs `commands` with sh in the temporary folder, quorvel-check standing for the binary.
  Result Shell(const std::string& commands) {
    const std::string out = dir_.path() + "/out.txt";
    const std::string err = dir_.path() + "/err.txt";
    Put(dir_.path() + "/commands.sh", commands);
    return RunInFolder(dir_.path(),
                       "QUORVEL_CHECK='" QUORVEL_CHECK_BINARY
                       "' QUORVEL_MERGE='" QUORVEL_MERGE_BINARY "' sh commands.sh >'" +
                           out + "'",
                       out, err);
  }

  // The one report log in `folder`.
  std::string LogIn(const std::string& folder) {
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".log") logs.push_back(entry.path().string());
    }
    return logs.size() == 1 ? logs[0] : "";
  }

  TempDir dir_;
};

// A report that cannot grow past 512 bytes (the shell's file size limit: a full device for
// this process): exit status 2, the OS's reason and the log's path on standard error, and the
// lines written before the failure still in the log, whole.
TEST_F(CliFaultTest, ReportFullMidRun) {
  Bytes frames = Frames(12);
  for (int f = 0; f < 12; ++f) {
    SetSta(frames, f * kFrameSize + VideoBlockOffset(0), 1);
    SetSta(frames, f * kFrameSize + VideoBlockOffset(1), 2);
  }
  const std::string input = Put(dir_.path() + "/tape.dv", frames);
  ASSERT_EQ(::mkdir((dir_.path() + "/logs").c_str(), 0700), 0);
  const Result result =
      Shell("ulimit -f 1\ntrap '' XFSZ\nexec \"$QUORVEL_CHECK\" --log-dir logs tape.dv\n");
  EXPECT_EQ(result.status, 2);
  const std::string log = LogIn(dir_.path() + "/logs");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(result.err.find("не удалось записать отчёт " + log + ": File too large"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
  const std::string kept = Slurp(log);
  EXPECT_EQ(kept.find(Cp("Файл " + input + "\r\n Обнаружена ошибка в кадре 0 ")), 0u);
  EXPECT_NE(kept.find(Cp("\r\n Обнаружена ошибка в кадре 1 ")), std::string::npos);
  EXPECT_LE(kept.size(), 512u);
  EXPECT_TRUE(kept.ends_with("\r\n")) << kept;
}

// Paths the user names that are no regular file, or that take the system to its limits:
// exit status 2 and a message naming the path or the reason; the report is still written
// where it can be.
TEST_F(CliFaultTest, PathsAtTheLimits) {
  Put(dir_.path() + "/ok.dv", Frames(1));
  MakeSocket(dir_.path() + "/socket");
  const std::string deep = DeepFolder(dir_.path(), 4000 - 5);
  Bytes damaged = Frames(1);
  SetSta(damaged, VideoBlockOffset(2), 7);
  Put(deep + "/x.dv", damaged);
  for (const char* logs : {"/deep-logs", "/socket-logs", "/long-logs"}) {
    ASSERT_EQ(::mkdir((dir_.path() + logs).c_str(), 0700), 0);
  }
  // Room for a short name, not for the log's: found as the run begins.
  const std::string deep_logs = DeepFolder(dir_.path() + "/deep-logs", 4070);

  const Result socket = Shell("exec \"$QUORVEL_CHECK\" --log-dir socket-logs ./socket ok.dv\n");
  EXPECT_EQ(socket.status, 2);
  EXPECT_NE(socket.err.find(dir_.path() + "/socket: не обычный файл"), std::string::npos)
      << socket.err;
  EXPECT_EQ(socket.out, LogIn(dir_.path() + "/socket-logs") + "\n");

  const Result long_input =
      Shell("exec \"$QUORVEL_CHECK\" --quiet --log-dir long-logs '" + deep + "/x.dv'\n");
  EXPECT_EQ(long_input.status, 1) << long_input.err;
  EXPECT_NE(Slurp(LogIn(dir_.path() + "/long-logs")).find(Cp("Файл " + deep + "/x.dv\r\n")),
            std::string::npos);

  const Result long_log = Shell("exec \"$QUORVEL_CHECK\" --log-dir '" + deep_logs + "' ok.dv\n");
  EXPECT_EQ(long_log.status, 2);
  EXPECT_NE(long_log.err.find("не удалось записать отчёт в папку " + deep_logs + ": "),
            std::string::npos);
  EXPECT_NE(long_log.err.find(": File name too long"), std::string::npos) << long_log.err;
}

// A relative path the system opens from the current folder, whose absolute form is past the
// system's 4096-character limit.
TEST_F(CliFaultTest, RelativePathPastTheLimitWhenMadeAbsolute) {
  const std::string cwd = DeepFolder(dir_.path(), 3000);
  // Made relative to `cwd`: its absolute path is too long for the system to take.
  const int at = ::open(cwd.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  std::string relative = DeepRelativeFolder(at) + "/x.dv";
  const Bytes frame = Frames(1);
  const int fd = ::openat(at, relative.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  ::close(fd);
  ::close(at);
  const Result result = Shell("cd '" + cwd + "' && cat '" + relative +
                              "' >/dev/null && exec \"$QUORVEL_CHECK\" --quiet --duration "
                              "--log-dir '" +
                              dir_.path() + "' '" + relative + "'\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(Slurp(LogIn(dir_.path())).find(Cp(". Длительность - 1 кадров")), std::string::npos);
  // The folder's own removal cannot name paths this long; rm works its way down instead.
  Shell("rm -rf '" + cwd + "'\n");
}

// Memory that runs out during a check: the user is told so in words, and the exit status is
// 2. The address space is limited to the least in which the program starts (to 64 KiB): a
// check needs a megabyte more to read alone.
TEST_F(CliFaultTest, OutOfMemory) {
  if (!FailingAllocations::Works()) GTEST_SKIP() << "a sanitizer reserves more address space";
  Put(dir_.path() + "/clip.dv", Frames(2));
  const auto limited = [](long kib) { return "ulimit -v " + std::to_string(kib) + "\n"; };
  long fails = 0;
  long starts = 1 << 20;
  ASSERT_EQ(Shell(limited(starts) + "exec \"$QUORVEL_CHECK\" --version\n").status, 0);
  while (starts - fails > 64) {
    const long kib = (fails + starts) / 2;
    (Shell(limited(kib) + "exec \"$QUORVEL_CHECK\" --version\n").status == 0 ? starts : fails) =
        kib;
  }
  const Result result =
      Shell(limited(starts) + "exec \"$QUORVEL_CHECK\" --quiet --log-dir . clip.dv\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "quorvel-check: недостаточно памяти\n");
}

// A settings.ini beside the program that is a FIFO or leads to a device that never ends:
// help and version do not look at it, and a check runs at once with the default options.
TEST_F(CliFaultTest, SettingsThatAreNoFile) {
  Put(dir_.path() + "/clip.dv", Frames(1));
  const struct {
    const char* what;
    const char* make;
  } cases[] = {
      {"a FIFO", "mkfifo bin/settings.ini"},
      {"a link to /dev/zero", "ln -s /dev/zero bin/settings.ini"},
  };
  for (const auto& c : cases) {
    // A copy of the program, whose folder's settings.ini is the test's own.
    const Result result =
        Shell(std::string("rm -rf bin && mkdir bin && cp \"$QUORVEL_CHECK\" bin/ && ") + c.make +
              "\ntimeout 10 bin/quorvel-check --version || exit\n"
              "timeout 10 bin/quorvel-check --help >/dev/null || exit\n"
              "exec timeout 10 bin/quorvel-check --quiet --log-dir . clip.dv\n");
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.out.find("quorvel-check 0.0.2.1\n" + dir_.path() + "/quorvel - "), 0u)
        << c.what << ": " << result.out;
    // The defaults: no clean-file line.
    EXPECT_EQ(Slurp(LogIn(dir_.path())).find(Cp("Файл ")), std::string::npos) << c.what;
    Shell("rm -f *.log\n");
  }
}

// `--log-dir .` in a current folder whose absolute path is past the system's limit: the log
// is opened by the name given, and standard output names it in full all the same.
TEST_F(CliFaultTest, LogDirRelativePastTheLimitWhenMadeAbsolute) {
  const std::string base = DeepFolder(dir_.path(), 3000);
  const int at = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  const std::string relative = DeepRelativeFolder(at);
  ::close(at);
  const std::string cwd = base + "/" + relative;
  const Result result = Shell("cd '" + base + "' && cd -P '" + relative +
                              "' && \"$QUORVEL_CHECK\" --quiet --include-clean --log-dir . "
                              "missing.dv; status=$?; cat quorvel*.log >'" +
                              dir_.path() + "/copy.log'; exit $status\n");
  EXPECT_EQ(result.status, 2) << result.err << result.out;  // for the missing file
  EXPECT_EQ(result.out.find(cwd + "/quorvel - "), 0u) << result.out;
  EXPECT_EQ(Slurp(dir_.path() + "/copy.log")
                .find(Cp("Файл " + cwd + "/missing.dv - не удалось открыть: ")),
            0u);
  Shell("rm -rf '" + base + "'\n");
}

// Exports with nothing to rename over are written in place: standard output by its name (the
// /dev/stdout link stays a link), a descriptor's name, a named FIFO, a character device (which
// stays one). Anything else that is no regular file takes no export.
TEST_F(CliFaultTest, ExportsThatAreNoRegularFile) {
  Put(dir_.path() + "/x.dv", Frames(2));
  const bool devices =
      ::mknod((dir_.path() + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
      ::mknod((dir_.path() + "/disk").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0;
  MakeSocket(dir_.path() + "/socket");
  ASSERT_EQ(::mkfifo((dir_.path() + "/fifo").c_str(), 0666), 0);
  const std::string check = "\"$QUORVEL_CHECK\" --quiet --no-log ";
  const struct {
    const char* what;
    std::string script;
    int status;
    bool csv;          // got.txt holds the CSV
    std::string told;  // in standard error
  } cases[] = {
      {"standard output by its name", check + "--csv /dev/stdout x.dv >got.txt", 0, true, ""},
      {"a descriptor by its name", check + "--csv /dev/fd/3 x.dv 3>got.txt", 0, true, ""},
      {"a named FIFO",
       "timeout 10 cat fifo >got.txt & " + check + "--csv fifo x.dv; s=$?; wait; exit $s", 0, true,
       ""},
      {"a character device", check + "--csv null x.dv", 0, false, ""},
      {"a block device", check + "--csv disk x.dv", 2, false,
       "не удалось записать disk: not a regular file"},
      {"a socket", check + "--csv socket x.dv", 2, false,
       "не удалось записать socket: not a regular file"},
  };
  for (const auto& c : cases) {
    if (!devices && c.script.find(" null ") + c.script.find(" disk ") != 2 * std::string::npos) {
      continue;  // not root
    }
    const Result result = Shell(c.script);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.told), std::string::npos) << c.what << ": " << result.err;
    if (c.csv) {
      EXPECT_EQ(Slurp(dir_.path() + "/got.txt").find("file,frame,offset,"), 0u) << c.what;
    }
    struct stat st {};
    EXPECT_TRUE(::lstat("/dev/stdout", &st) == 0 && S_ISLNK(st.st_mode)) << c.what;
    if (devices) {
      EXPECT_TRUE(::lstat((dir_.path() + "/null").c_str(), &st) == 0 && S_ISCHR(st.st_mode));
      EXPECT_TRUE(::lstat((dir_.path() + "/disk").c_str(), &st) == 0 && S_ISBLK(st.st_mode));
    }
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << c.what;
    }
    ::unlink((dir_.path() + "/got.txt").c_str());
  }
}

// A program of this project started with `args`, its standard output on `stdout_fd` and its
// standard error into file `err`; returns its process id.
pid_t Start(const std::vector<std::string>& args, int stdout_fd, const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = {"LC_ALL=C"};
  std::vector<char*> envp = {environment[0].data(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("posix_spawn " + args[0]);
  return pid;
}

// The names in `folder` that hold `part`.
std::vector<std::string> NamesWith(const std::string& folder, std::string_view part) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(part) != std::string::npos) names.push_back(name);
  }
  return names;
}

// SIGINT, SIGTERM or SIGHUP while the outputs are being written (here while the last one, a
// FIFO, waits for a reader): the temporary files of the others are removed, and the program
// ends as the signal ends a program, so that the shell tells 130, 143 or 129.
TEST_F(CliFaultTest, InterruptLeavesNoTemporaryFile) {
  const std::string dir = dir_.path();
  Put(dir + "/a.dv", ReadSample("pal.dv"));
  Put(dir + "/b.dv", ReadSample("pal.dv"));
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((dir + "/t.csv").c_str(), 0666), 0);
  const std::vector<std::string> check = {
      QUORVEL_CHECK_BINARY, "--quiet", "--log-dir",     dir,      "--csv",
      dir + "/o.csv",       "--map",   dir + "/o.html", "--json", dir + "/fifo",
      dir + "/a.dv"};
  const std::vector<std::string> merge = {
      QUORVEL_MERGE_BINARY, "--quiet", "-o",          dir + "/out.dv", "--report",
      dir + "/r.txt",       "--json",  dir + "/fifo", dir + "/a.dv",   dir + "/b.dv"};
  // SHA256SUMS made aside before the table, which waits for the FIFO's reader.
  const std::vector<std::string> split = {
      QUORVEL_SPLIT_BINARY, "--quiet",    "--checksums", "-o", dir, "--table",
      dir + "/t.csv",       dir + "/a.dv"};
  const struct {
    const char* what;
    const std::vector<std::string>& args;
    int signal;
    std::size_t temporaries;  // made before the FIFO's open waits
  } cases[] = {
      {"the check, SIGINT", check, SIGINT, 2}, {"the check, SIGTERM", check, SIGTERM, 2},
      {"the merge, SIGHUP", merge, SIGHUP, 2}, {"the merge, SIGTERM", merge, SIGTERM, 2},
      {"the split, SIGINT", split, SIGINT, 1},
  };
  for (const auto& c : cases) {
    const pid_t pid = Start(c.args, STDOUT_FILENO, dir + "/err.txt");
    // The temporary files, the FIFO's open waiting for ever: no time to guess.
    for (int waited = 0; NamesWith(dir, ".part").size() < c.temporaries && waited < 2000;
         ++waited) {
      ::usleep(10000);
    }
    EXPECT_EQ(NamesWith(dir, ".part").size(), c.temporaries) << c.what;
    ::kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what << ": " << status;
    EXPECT_EQ(NamesWith(dir, ".part"), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(NamesWith(dir, "o."), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(NamesWith(dir, "SHA256SUMS"), std::vector<std::string>{}) << c.what;
  }
}

// SIGINT, SIGTERM or SIGHUP while a file is read: the log's last line, whole, says that the
// check was interrupted, in which file and how far; the lines before stay, and the program
// still ends with the signal. The check is held mid-file by its CSV on a pipe this test stops
// reading: the rows of the frames left are many times what the pipe and the export's buffer
// take, so the file's end is never reached.
TEST_F(CliFaultTest, InterruptedCheckSaysSoInItsLog) {
  const std::string dir = dir_.path();
  constexpr int kFrames = 300;
  Bytes clean_frames = Frames(kFrames);
  const std::string clean = Put(dir + "/clean tape.dv", clean_frames);
  SetSta(clean_frames, VideoBlockOffset(0), 1);
  const std::string damaged = Put(dir + "/damaged.dv", clean_frames);
  const std::string size = std::to_string(std::int64_t{kFrames} * kFrameSize);
  const struct {
    const char* what;
    int signal;
    const std::string& input;
    std::string first_lines;  // before the last
  } cases[] = {
      {"SIGINT, after a damaged frame's lines", SIGINT, damaged,
       "Файл " + damaged +
           "\r\n Обнаружена ошибка в кадре 0 / 00:00:00:00 (нет DV TC) Ошибочных 1 "
           "из 1620 блоков. Виды ошибок:\r\n  STA = 01h; ошибок - 1\r\n"},
      {"SIGTERM, before any line: the log is made for it", SIGTERM, clean, ""},
      {"SIGHUP", SIGHUP, damaged, "Файл " + damaged + "\r\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& name : NamesWith(dir, ".log")) fs::remove(dir + "/" + name);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ASSERT_GT(::fcntl(pipe[1], F_SETPIPE_SZ, 4096), 0);
    const pid_t pid =
        Start({QUORVEL_CHECK_BINARY, "--quiet", "--log-dir", dir, "--csv", "-", c.input}, pipe[1],
              dir + "/err.txt");
    ::close(pipe[1]);
    // The header and two frames' rows: the check is inside the file.
    std::string csv;
    char buffer[4096];
    while (std::count(csv.begin(), csv.end(), '\n') < 3) {
      const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
      ASSERT_GT(n, 0) << c.what;
      csv.append(buffer, static_cast<std::size_t>(n));
    }
    ::kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(pipe[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what << ": " << status;
    const std::string log = Slurp(LogIn(dir));
    const std::string last = Cp("Файл " + c.input + " - проверка прервана: прочитано ");
    const std::size_t at = log.rfind(last);
    ASSERT_NE(at, std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(log.substr(0, Cp(c.first_lines).size()), Cp(c.first_lines)) << c.what;
    EXPECT_TRUE(at == 0 || log.substr(at - 2, 2) == "\r\n") << c.what;
    // "<N> из <size> байт", N short of the end.
    const std::string rest = log.substr(at + last.size());
    const std::size_t space = rest.find(' ');
    EXPECT_EQ(rest.substr(space), Cp(" из " + size + " байт\r\n")) << c.what << ": " << log;
    EXPECT_LT(std::stoll(rest.substr(0, space)), std::stoll(size)) << c.what;
    EXPECT_EQ(log.find(Cp("ИТОГО")), std::string::npos) << c.what;
    // Standard error names the log, which a script that ended the check looks for.
    EXPECT_NE(
        Slurp(dir + "/err.txt").find("quorvel-check: проверка прервана; журнал: " + LogIn(dir)),
        std::string::npos)
        << c.what;
  }
}

// A split of the two recordings of the sample into a folder of its own.
class SplitFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
    options.captures = {Put(dir.path() + "/a.dv", ReadSample("recordings.dv"))};
    options.folder = out;
  }

  TempDir dir;
  const std::string out = dir.path() + "/out";
  split::SplitOptions options;
};

// An output to a FIFO that no program reads yet: the program says once on standard error that
// it waits for a reader of that path, then waits, and writes the whole output once one comes.
// With a reader already there it says nothing.
TEST_F(CliFaultTest, FifoWithoutAReaderIsToldThenWaitedFor) {
  Put(dir_.path() + "/x.dv", Frames(2));
  Put(dir_.path() + "/a.dv", ReadSample("pal.dv"));
  Put(dir_.path() + "/b.dv", ReadSample("pal.dv"));
  ASSERT_EQ(::mkfifo((dir_.path() + "/fifo").c_str(), 0666), 0);
  const struct {
    std::string command;
    std::string told;
    std::string starts;  // what the reader gets first
  } cases[] = {
      {"\"$QUORVEL_CHECK\" --quiet --no-log --csv fifo x.dv",
       "quorvel-check: fifo: канал (FIFO) ждёт читателя\n", "file,frame,offset,"},
      {"\"$QUORVEL_MERGE\" --quiet -o fifo a.dv b.dv >/dev/null",
       "quorvel-merge: fifo: канал (FIFO) ждёт читателя\n", Slurp(SamplePath("pal.dv"))},
  };
  for (const auto& c : cases) {
    // The reader comes only once the program has told that it waits.
    const Result waited = Shell("rm -f told.txt; " + c.command +
                                " 2>told.txt & pid=$!; i=0; while [ ! -s told.txt ] && "
                                "[ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done; "
                                "cat fifo >got.txt; wait $pid; s=$?; cat told.txt >&2; exit $s");
    EXPECT_EQ(waited.status, 0) << c.command << ": " << waited.err;
    EXPECT_EQ(waited.err, c.told) << c.command;
    EXPECT_EQ(Slurp(dir_.path() + "/got.txt").substr(0, c.starts.size()), c.starts) << c.command;
    // A reader there first (this shell, holding the FIFO open both ways): nothing to tell.
    // Only for an output that fits in the pipe's buffer, as the shell reads none of it.
    if (c.starts.size() > 1000) continue;
    const Result read = Shell("exec 3<>fifo; " + c.command + "; s=$?; exec 3<&-; exit $s");
    EXPECT_EQ(read.status, 0) << c.command << ": " << read.err;
    EXPECT_EQ(read.err, "") << c.command;
  }
}

// An interrupt while a piece is being written, raw or rewrapped by the muxer: the piece's
// temporary file goes with SHA256SUMS's, and nothing is left in the folder. Run in a child
// process, as the program would be, since the interrupt ends it; the child stops for good in
// the first report of progress once a piece is written (raw pieces as the capture is scanned,
// rewrapped ones in pass 2), with part of the piece written.
TEST_F(SplitFaultTest, InterruptWhileAPieceIsWrittenLeavesNoTemporaryFile) {
  options.checksums = true;
  const struct {
    split::Container container;
    int signal;
  } cases[] = {
      {split::Container::kDv, SIGINT},    // written by the split itself
      {split::Container::kMkv, SIGTERM},  // by libavformat, through the same file
  };
  for (const auto& c : cases) {
    if (c.container != split::Container::kDv && !split::CanRewrap()) continue;
    options.container = c.container;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      check::os::RemoveTemporariesOnInterrupt();
      RecordingDisplay progress;
      bool writing = false;
      progress.on_call = [&](std::string_view kind, std::string_view value) {
        if (kind == "status" && (value.starts_with("проход 2") || value.starts_with("кусок"))) {
          writing = true;
        }
        if (kind != "progress" || !writing) return;
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
        for (;;) ::pause();
      };
      try {
        split::RunSplit(options, progress);
      } catch (...) {
      }
      ::_exit(3);  // never stopped while a piece was written
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(NamesWith(out, ".part").size(), 2u);  // the piece's and SHA256SUMS's
    ::kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(NamesWith(out, ""), std::vector<std::string>{});
  }
}

// A piece that cannot grow (the file size limit: a full disk for this process alone), written
// by the split itself, hashed on the way or copied by the OS, or by libavformat: the message
// names the piece as the user knows it, never its temporary, and nothing is left in the folder.
TEST_F(SplitFaultTest, PieceThatCannotGrowIsNamedAsTheUserKnowsIt) {
  const struct {
    const char* what;
    split::Container container;
    bool hashed;
    std::string path;     // the error's
    std::string message;  // its words
  } cases[] = {
      {"raw, copied by the OS", split::Container::kDv, false, out,
       "не удалось записать кусок 1 записи " + options.captures[0]},
      {"raw, hashed on the way", split::Container::kDv, true, out,
       "не удалось записать кусок 1 записи " + options.captures[0]},
      {"rewrapped", split::Container::kMov, false, out + "/a_001_2024-12-14_13-37-05.mov",
       "не удалось записать кусок"},
  };
  for (const auto& c : cases) {
    if (c.container != split::Container::kDv && !split::CanRewrap()) continue;
    options.container = c.container;
    options.checksums = c.hashed;
    RecordingDisplay progress;
    FileSizeLimit limit;
    limit.Set(100000);
    try {
      split::RunSplit(options, progress);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const split::SplitError& error) {
      EXPECT_EQ(error.os_error(), std::errc::file_too_large) << c.what;
      EXPECT_EQ(error.path(), c.path) << c.what;
      EXPECT_EQ(error.what(), c.message) << c.what;
    }
    EXPECT_EQ(NamesWith(out, ""), std::vector<std::string>{}) << c.what;
  }
}

// Standard output whose reader has gone (`| head` once it has read enough): the export to it
// ends with a message that says so rather than with a silent death by SIGPIPE, and the rest of
// the check goes on: the report log is written to its end, another export is whole.
TEST_F(CliFaultTest, ExportWhoseReaderHasGone) {
  const std::string dir = dir_.path();
  Put(dir + "/x.dv", Frames(2));
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ::close(pipe[0]);  // gone before the first write: no time to guess
  const pid_t pid = Start({QUORVEL_CHECK_BINARY, "--quiet", "--log-dir", dir, "--csv", "-",
                           "--json", dir + "/x.json", dir + "/x.dv"},
                          pipe[1], dir + "/err.txt");
  ::close(pipe[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  const std::string log = LogIn(dir);
  EXPECT_EQ(Slurp(dir + "/err.txt"),
            "quorvel-check: выгрузка в стандартный вывод прервана: читавшая её программа закрыла "
            "канал (Broken pipe)\n" +
                log + "\n");
  EXPECT_NE(Slurp(log).find(Cp("2 кадров. Из них 0 содержат ошибки")), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(Slurp(dir + "/x.json"))["totals"]["frames"], 2);
}

}  // namespace
