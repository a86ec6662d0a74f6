// The report log of a run: every line reaches the file with CR LF; the folder is tested as the
// run begins; every run creates a log of its own, a name taken by anything (a log before, a
// link, a FIFO) giving the next number; an interrupt's line stays the last; failures carry
// the OS error and the path.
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
#include <thread>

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

// A run begun in the same second as one that has ended gets a log of its own: appending to
// the first would mix two runs, and two sets of totals, in one file.
TEST(ReportLog, CreatedAtTheFirstLineWithCrLfAndNeverAppendedTo) {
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
  log.Begin(dir.path(), kName);
  log.WriteLogLine("c");
  EXPECT_FALSE(log.Close());
  EXPECT_EQ(log.FileName(), dir.path() + kSep + "quorvel - x (2).log");
  EXPECT_EQ(Slurp(dir.path() + kSep + kName), "\xC8\xD2\xCE\xC3\xCE\r\n\r\nb\r\n");
  EXPECT_EQ(Slurp(log.FileName()), "c\r\n");
}

// Runs at once never write into one log: each creates its own, the next taking the next free
// number, and a name freed by nothing: a run that has ended keeps its log.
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
  second.Close();
  later.Begin(dir.path(), kName);
  later.WriteLogLine("4");
  EXPECT_EQ(later.FileName(), dir.path() + kSep + "quorvel - x (4).log");
  EXPECT_EQ(Slurp(second.FileName()), "2a\r\n2b\r\n");
}

// An interrupt's line, from another thread, after the lines before and before nothing: the
// run's later lines are left out, and a run that has ended gets none.
TEST(ReportLog, EndWithStaysTheLastLine) {
  TempDir dir;
  check::ReportLog log;
  EXPECT_FALSE(log.EndWith("never begun"));
  log.Begin(dir.path(), kName);
  log.WriteLogLine("a");
  bool written = false;
  std::thread([&] { written = log.EndWith("stop"); }).join();
  EXPECT_TRUE(written);
  log.WriteLogLine("b");
  EXPECT_FALSE(log.EndWith("again"));
  EXPECT_FALSE(log.Close());
  EXPECT_EQ(Slurp(dir.path() + kSep + kName), "a\r\nstop\r\n");
  // Interrupted before its first line: the log is made for it.
  log.Begin(dir.path(), kName);
  EXPECT_TRUE(log.EndWith("stop"));
  EXPECT_EQ(Slurp(log.FileName()), "stop\r\n");
  EXPECT_FALSE(log.Close());
  EXPECT_FALSE(log.EndWith("after the run"));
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
  const std::string folder = dir.path() + kSep + "logs";
  std::filesystem::create_directory(Native(folder));
  check::ReportLog log;
  log.Begin(folder, kName);
  std::filesystem::remove(Native(folder));  // gone once the run has begun
  try {
    log.WriteLogLine("line");
    ADD_FAILURE() << "no error";
  } catch (const check::ReportWriteError& error) {
#ifdef _WIN32
    EXPECT_EQ(error.os_error(), std::error_code(ERROR_PATH_NOT_FOUND, std::system_category()))
        << error.what();
#else
    EXPECT_EQ(error.os_error(), std::make_error_code(std::errc::no_such_file_or_directory))
        << error.what();
#endif
    EXPECT_EQ(error.log_file_name(), folder + kSep + kName);
  }
}

// Whatever is at the log's name when the run writes its first line, the run writes a log of
// its own beside it, "(2)", and leaves the thing at the name as it was: the log's names are
// predictable, so in a shared folder another user may have put anything there, and nothing
// is followed nor waited on.
TEST(ReportLog, NameTakenGivesTheNextNumber) {
  TempDir dir;
  const std::string log_path = dir.path() + kSep + kName;
  const std::string target = dir.path() + kSep + "target";
  check::ReportLog holder;
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"the log of a run before", [&] { std::ofstream(Native(log_path)) << "before"; }},
      {"the log of a run going on",
       [&] {
         holder.Begin(dir.path(), kName);
         holder.WriteLogLine("other run");
       }},
      {"a folder", [&] { std::filesystem::create_directory(Native(log_path)); }},
#ifndef _WIN32
      {"a symlink to a file", [&] { ::symlink(target.c_str(), log_path.c_str()); }},
      {"a symlink to nothing", [&] { ::symlink("nowhere", log_path.c_str()); }},
      // Opening a FIFO for writing waits for a reader.
      {"a FIFO no one reads", [&] { ::mkfifo(log_path.c_str(), 0600); }},
      {"a socket", [&] { testing_dv::MakeSocket(log_path); }},
#endif
  };
  for (const auto& c : cases) {
    std::ofstream(Native(target), std::ios::binary) << "kept";
    c.make();
    const std::vector<std::string> names = NamesIn(dir.path());
    check::ReportLog log;
    log.Begin(dir.path(), kName);
    log.WriteLogLine("line");
    EXPECT_EQ(log.FileName(), dir.path() + kSep + "quorvel - x (2).log") << c.what;
    EXPECT_FALSE(log.Close()) << c.what;
    EXPECT_EQ(Slurp(log.FileName()), "line\r\n") << c.what;
    EXPECT_EQ(Slurp(target), "kept") << c.what;
    std::vector<std::string> now = NamesIn(dir.path());
    now.erase(std::find(now.begin(), now.end(), "quorvel - x (2).log"));
    EXPECT_EQ(now, names) << c.what;  // nothing made through a link
    holder.Close();
    std::filesystem::remove_all(Native(log_path));
    std::filesystem::remove(Native(log.FileName()));
  }
}

}  // namespace
