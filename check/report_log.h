// The report log: its name, taken from the moment a run begins, and the one operation that
// appends a line to it.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <system_error>

namespace check {

// The log of a run begun at `local_time`: `dir`/quorvel - <date-time>.log. The date-time text
// is the user's short date, then a space and the long time unless the time is 00:00:00, with
// every ":" and "/" made "-" so that no date format can move the log out of `dir`.
std::string LogFileName(const std::string& dir, const std::tm& local_time);

// A failed write to the report; carries the OS error and the log's path.
class ReportWriteError : public std::system_error {
 public:
  ReportWriteError(std::error_code os_error, const std::string& log_file_name);
  const std::string& log_file_name() const { return log_file_name_; }

 private:
  std::string log_file_name_;
};

// Appends `line` (report bytes) and CR LF to the file `log_file_name`, creating it when
// missing. The file is opened and closed around every line, so each line has reached the OS
// before the run goes on and other programs can read the log meanwhile.
void WriteLogLine(const std::string& log_file_name, std::string_view line);

}  // namespace check
