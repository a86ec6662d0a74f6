// Appending report lines: every line reaches the file with CR LF, and failures carry the OS
// error and the log's path.
#include "check/report_log.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/temp_dir.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(testing_dv::Native(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WriteLogLine, CreatesThenAppendsWithCrLf) {
  testing_dv::TempDir dir;
  const std::string log = dir.path() + "/quorvel - x.log";
  check::WriteLogLine(log, "\xC8\xD2\xCE\xC3\xCE");
  EXPECT_EQ(Contents(log), "\xC8\xD2\xCE\xC3\xCE\r\n");
  check::WriteLogLine(log, "");
  check::WriteLogLine(log, "b");
  EXPECT_EQ(Contents(log), "\xC8\xD2\xCE\xC3\xCE\r\n\r\nb\r\n");
}

TEST(WriteLogLine, FailuresCarryTheOsError) {
  testing_dv::TempDir dir;
  const struct {
    const char* what;
    std::string path;
    std::error_condition error;
  } cases[] = {
      {"folder missing", dir.path() + "/missing/x.log", std::errc::no_such_file_or_directory},
#ifdef _WIN32
      {"a folder in the way", dir.path(), std::errc::permission_denied},
      {"a name Windows cannot hold", dir.path() + "/a:b?.log",
       std::error_condition(ERROR_INVALID_NAME, std::system_category())},
#else
      {"device full", "/dev/full", std::errc::no_space_on_device},
      {"a folder in the way", dir.path(), std::errc::is_a_directory},
#endif
  };
  for (const auto& c : cases) {
    try {
      check::WriteLogLine(c.path, "line");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const check::ReportWriteError& error) {
      EXPECT_EQ(error.code(), c.error) << c.what << ": " << error.what();
      EXPECT_EQ(error.log_file_name(), c.path) << c.what;
    }
  }
}

}  // namespace
