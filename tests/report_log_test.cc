// The report log of a run: every line reaches the file with CR LF; the folder is tested as the
// run begins; the log is held from its first line to the run's end, and a run at the same
// moment writes a log of its own; failures carry the OS error and the path.
#include "check/report/report_log.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_dv::kSep;
using testing_dv::Native;
using testing_dv::Slurp;
using testing_dv::TempDir;

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Native(dir))) {
    names.push_back(testing_dv::Utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

constexpr char kName[] = "quorvel - x.log";

TEST(ReportLog, CreatesAtTheFirstLineThenAppendsWithCrLf) {
  TempDir dir;
  check::ReportLog log;
  log.Begin(dir.path(), kName);
  EXPECT_EQ(log.FileName(), dir.path() + kSep + kName);
  EXPECT_TRUE(NamesIn(dir.path()).empty());  // the folder test leaves nothing behind
  log.WriteLogLine("\xC8\xD2\xCE\xC3\xCE");
  EXPECT_EQ(Slurp(log.FileName()), "\xC8\xD2\xCE\xC3\xCE\r\n");  // there before the next
  log.WriteLogLine("");
  log.WriteLogLine("b");
  EXPECT_FALSE(log.Close());
  // A run begun in the same second after this one ended appends to its log.
  log.Begin(dir.path(), kName);
  log.WriteLogLine("c");
  EXPECT_FALSE(log.Close());
  EXPECT_EQ(Slurp(dir.path() + kSep + kName), "\xC8\xD2\xCE\xC3\xCE\r\n\r\nb\r\nc\r\n");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{kName});
}

// Runs at once never write into one log: each live run holds its own, and the next takes the
// next free number; once they have ended, a new run appends to the first name again.
TEST(ReportLog, LiveRunsEachHoldALogOfTheirOwn) {
  TempDir dir;
  check::ReportLog first, second, third, later;
  for (check::ReportLog* log : {&first, &second, &third}) log->Begin(dir.path(), kName);
  first.WriteLogLine("1a");
  second.WriteLogLine("2a");
  third.WriteLogLine("3a");
  first.WriteLogLine("1b");
  second.WriteLogLine("2b");
  EXPECT_EQ(first.FileName(), dir.path() + kSep + kName);
  EXPECT_EQ(second.FileName(), dir.path() + kSep + "quorvel - x (2).log");
  EXPECT_EQ(third.FileName(), dir.path() + kSep + "quorvel - x (3).log");
  EXPECT_EQ(Slurp(first.FileName()), "1a\r\n1b\r\n");
  EXPECT_EQ(Slurp(second.FileName()), "2a\r\n2b\r\n");
  EXPECT_EQ(Slurp(third.FileName()), "3a\r\n");
  // The second run ends: its name is free for the next, the first still held.
  second.Close();
  later.Begin(dir.path(), kName);
  later.WriteLogLine("4");
  EXPECT_EQ(later.FileName(), second.FileName());
  EXPECT_EQ(Slurp(later.FileName()), "2a\r\n2b\r\n4\r\n");
}

TEST(ReportLog, FolderThatTakesNoFileIsFoundAsTheRunBegins) {
  TempDir dir;
  const std::string file = dir.path() + kSep + "file";
  std::ofstream(Native(file)) << "x";
  struct Case {
    const char* what;
    std::string folder;
    std::error_code error;
    std::string name = kName;
  };
#ifdef _WIN32
  // Windows tells a missing folder, and a file taken for one, by the path not found.
  const std::error_code not_found(ERROR_PATH_NOT_FOUND, std::system_category());
  std::vector<Case> cases = {
      {"missing", dir.path() + kSep + "missing", not_found},
      {"a file", file, not_found},
      // As a date format with such characters would make it.
      {"a name Windows cannot hold", dir.path(),
       std::error_code(ERROR_INVALID_NAME, std::system_category()), "a:b?.log"},
  };
#else
  std::vector<Case> cases = {
      {"missing", dir.path() + "/missing",
       std::make_error_code(std::errc::no_such_file_or_directory)},
      {"a file", file, std::make_error_code(std::errc::not_a_directory)},
  };
  const std::string read_only = dir.path() + "/read-only";
  ::mkdir(read_only.c_str(), 0500);
  if (::geteuid() != 0) {  // root writes anywhere
    cases.push_back({"read-only", read_only, std::make_error_code(std::errc::permission_denied)});
  }
#endif
  for (const Case& c : cases) {
    check::ReportLog log;
    try {
      log.Begin(c.folder, c.name);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const check::ReportFolderError& error) {
      EXPECT_EQ(error.os_error(), c.error) << c.what << ": " << error.what();
      EXPECT_EQ(error.folder(), c.folder) << c.what;
    }
  }
}

TEST(ReportLog, FailuresCarryTheOsErrorAndTheLog) {
  TempDir dir;
  const struct {
    const char* what;
    std::string name;
    std::error_code error;
  } cases[] = {
#ifdef _WIN32
      {"a folder in the way", "folder",
       std::error_code(ERROR_ACCESS_DENIED, std::system_category())},
#else
      {"a folder in the way", "folder", std::make_error_code(std::errc::is_a_directory)},
#endif
  };
  std::filesystem::create_directory(Native(dir.path() + kSep + "folder"));
  for (const auto& c : cases) {
    check::ReportLog log;
    log.Begin(dir.path(), c.name);
    try {
      log.WriteLogLine("line");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const check::ReportWriteError& error) {
      EXPECT_EQ(error.os_error(), c.error) << c.what << ": " << error.what();
      EXPECT_EQ(error.log_file_name(), dir.path() + kSep + c.name) << c.what;
    }
  }
}

#ifndef _WIN32
// The log's names are predictable: in a shared folder another user may have put something
// else at one. Nothing but a regular file is written to, nothing is followed and nothing
// waits; the run ends with the report's error.
TEST(ReportLog, NameTakenByOtherThanARegularFile) {
  TempDir dir;
  const std::string log_path = dir.path() + "/" + kName;
  const std::string target = dir.path() + "/target";
  int fifo_reader = -1;
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a symlink to a file", [&] { ::symlink(target.c_str(), log_path.c_str()); }},
      {"a symlink to nothing", [&] { ::symlink("nowhere", log_path.c_str()); }},
      // Opening a FIFO for writing waits for a reader.
      {"a FIFO no one reads", [&] { ::mkfifo(log_path.c_str(), 0600); }},
      {"a FIFO another program reads",
       [&] {
         ::mkfifo(log_path.c_str(), 0600);
         fifo_reader = ::open(log_path.c_str(), O_RDONLY | O_NONBLOCK);
       }},
      {"a socket", [&] { testing_dv::MakeSocket(log_path); }},
  };
  for (const auto& c : cases) {
    std::ofstream(target, std::ios::binary) << "kept";
    c.make();
    check::ReportLog log;
    log.Begin(dir.path(), kName);
    try {
      log.WriteLogLine("line");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const check::ReportWriteError& error) {
      EXPECT_EQ(error.os_error(), check::NotARegularFileError()) << c.what << ": " << error.what();
      EXPECT_EQ(error.log_file_name(), log_path) << c.what;
    }
    EXPECT_EQ(Slurp(target), "kept") << c.what;
    if (fifo_reader >= 0) ::close(fifo_reader);
    fifo_reader = -1;
    ::unlink(log_path.c_str());
  }
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"target"});
}
#endif

}  // namespace
