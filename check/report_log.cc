// Report log naming and line appending.
#include "check/report_log.h"

#include <algorithm>
#include <string>

#include "check/os_file.h"
#include "check/os_locale.h"
#include "check/program_dir.h"

namespace check {

// Builds a log's path from the run's date and time, and appends lines to such a path, turning a
// failed append into an exception that carries it.
std::string LogFileName(const std::string& dir, const std::tm& local_time) {
  std::string text = os::ShortDateText(local_time);
  if (local_time.tm_hour != 0 || local_time.tm_min != 0 || local_time.tm_sec != 0) {
    text += ' ';
    text += os::LongTimeText(local_time);
  }
  // Done before JoinPath, so that separators inside `dir` stay intact; 14:05:09 becomes 14-05-09.
  std::replace(text.begin(), text.end(), ':', '-');
  std::replace(text.begin(), text.end(), '/', '-');
  return JoinPath(dir, "quorvel - " + text + ".log");
}

ReportWriteError::ReportWriteError(std::error_code os_error, const std::string& log_file_name)
    : std::system_error(os_error, log_file_name), log_file_name_(log_file_name) {}

void WriteLogLine(const std::string& log_file_name, std::string_view line) {
  std::string bytes;
  bytes.reserve(line.size() + 2);
  // Joined first, so that one append call carries the line together with its ending.
  bytes.append(line).append("\r\n");
  const std::error_code error = os::AppendToFile(log_file_name, bytes);
  if (error) throw ReportWriteError(error, log_file_name);
}

}  // namespace check
