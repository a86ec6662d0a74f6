// Report log naming, the folder test at a run's start, the log's creation and its lines.
#include "check/report/report_log.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/os/locale.h"
#include "platform/os/output.h"
#include "platform/os/paths.h"

namespace check {
namespace {

constexpr std::string_view kExtension = ".log";

// Runs begun in one second are few; past this many, something is wrong with the folder.
constexpr int kMostNumbers = 999;

// A line takes microseconds to reach the OS; one that takes longer is stuck, and the program
// that is interrupted must still end.
constexpr std::chrono::seconds kLongestLineWait{3};

}  // namespace

std::string LogName(const std::tm& local_time) {
  std::string text = os::ShortDateText(local_time);
  if (local_time.tm_hour != 0 || local_time.tm_min != 0 || local_time.tm_sec != 0) {
    text += ' ';
    text += os::LongTimeText(local_time);
  }
  std::replace(text.begin(), text.end(), ':', '-');
  std::replace(text.begin(), text.end(), '/', '-');
  return "quorvel - " + text + std::string(kExtension);
}

std::string LogFileName(const std::string& dir, const std::tm& local_time) {
  return os::JoinPath(dir, LogName(local_time));
}

std::string NumberedLogName(std::string_view name, int number) {
  if (number == 1) return std::string(name);
  name.remove_suffix(kExtension.size());
  return std::string(name) + " (" + std::to_string(number) + ")" + std::string(kExtension);
}

ReportWriteError::ReportWriteError(std::error_code os_error, const std::string& log_file_name)
    : FileError(log_file_name, log_file_name, os_error, Reason::kShown) {}

void ReportLog::Begin(std::string dir, std::string name, std::string open_dir) {
  Close();
  const std::lock_guard lock(mutex_);
  dir_ = std::move(dir);
  open_dir_ = open_dir.empty() ? dir_ : std::move(open_dir);
  name_ = std::move(name);
  file_name_ = os::JoinPath(dir_, name_);
  // Otherwise a folder that takes no file is found only at the first line, which for clean
  // files comes after the whole check. The file is made and removed at once, so the log still
  // comes into being with its first line; named as the log and more, it also finds a folder
  // too deep for the log's name, or a date format that makes a name the system refuses.
  os::FileHandle probe{};
  std::string probe_name;
  if (const std::error_code error =
          os::CreateBeside(os::JoinPath(open_dir_, name_), probe, probe_name)) {
    throw ReportFolderError(error, dir_);
  }
  os::CloseWritten(probe);
  os::RemoveQuietly(probe_name);
  going_on_ = true;
}

void ReportLog::Open() {
  for (int number = 1;; ++number) {
    const std::string name = NumberedLogName(name_, number);
    file_name_ = os::JoinPath(dir_, name);
    os::FileHandle file{};
    std::error_code error;
    switch (os::OpenLog(os::JoinPath(open_dir_, name), file, error)) {
      case os::LogOpening::kOpened:
        file_ = file;
        return;
      case os::LogOpening::kTaken:
        if (number < kMostNumbers) continue;
        error = std::make_error_code(std::errc::file_exists);
        break;
      case os::LogOpening::kFailed:
        break;
    }
    throw ReportWriteError(error, file_name_);
  }
}

void ReportLog::Append(std::string_view line) {
  if (!file_) Open();
  std::string bytes;
  bytes.reserve(line.size() + 2);
  bytes.append(line).append("\r\n");
  const std::error_code error = os::AppendToLog(*file_, bytes);
  if (error) throw ReportWriteError(error, file_name_);
}

void ReportLog::WriteLogLine(std::string_view line) {
  const std::lock_guard lock(mutex_);
  if (going_on_) Append(line);
}

bool ReportLog::EndWith(std::string_view line) noexcept {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (!lock.try_lock_for(kLongestLineWait) || !going_on_) return false;
  going_on_ = false;
  try {
    Append(line);
  } catch (const std::exception&) {
    // The run tells a failed line of its own; this one has no one left to tell.
    CloseLocked();
    return false;
  }
  return !CloseLocked();
}

std::error_code ReportLog::Close() noexcept {
  const std::lock_guard lock(mutex_);
  going_on_ = false;
  return CloseLocked();
}

std::error_code ReportLog::CloseLocked() noexcept {
  if (!file_) return {};
  const std::error_code error = os::CloseLog(*file_);
  file_.reset();
  return error;
}

}  // namespace check
