// The report log: its name, taken from the moment a run begins, and the log of one run, a file
// of its own that it creates with its first line and no other run ever writes into.
#pragma once

#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_kind.h"
#include "platform/os/error.h"
#include "platform/os/file.h"

namespace check {

// The name of the log of a run begun at `local_time`: quorvel - <date-time>.log. The date-time
// text is the user's short date, then a space and the long time unless the time is 00:00:00,
// with every ":" and "/" made "-" so that no date format can move the log out of its folder.
std::string LogName(const std::tm& local_time);

// LogName in folder `dir`.
std::string LogFileName(const std::string& dir, const std::tm& local_time);

// The name a run takes when `name` and the numbers below `number` are taken:
// "quorvel - <date-time> (2).log" for 2; `name` itself for 1.
std::string NumberedLogName(std::string_view name, int number);

// A failed write to the report; path() is the log's path, what() "<path>: <the OS's reason>".
class ReportWriteError : public os::FileError {
 public:
  ReportWriteError(std::error_code os_error, const std::string& log_file_name);
  // The log's path; for a ReportFolderError, the folder's.
  const std::string& log_file_name() const { return path(); }
};

// A log folder that takes no new file (missing, not a folder, not writable), found as a run
// begins, before any input is read.
class ReportFolderError : public ReportWriteError {
 public:
  using ReportWriteError::ReportWriteError;
  const std::string& folder() const { return log_file_name(); }
};

// The report log of one run at a time.
class ReportLog {
 public:
  ReportLog() = default;
  ReportLog(const ReportLog&) = delete;
  ReportLog& operator=(const ReportLog&) = delete;
  ~ReportLog() { Close(); }

  // Begins the log of a new run: `name` in folder `dir`, opened by `open_dir` when that is
  // given (a relative folder from a command line, whose absolute form may be longer than the
  // OS takes). Closes the log before. Tests at once that the folder takes a file of the log's
  // name, without creating the log, and throws ReportFolderError when it does not.
  void Begin(std::string dir, std::string name, std::string open_dir = {});

  // Appends `line` (report bytes) and CR LF; the line has reached the OS when this returns, so
  // other programs can read the log while a run goes on. The first line creates the log; when
  // anything is at its name already (the log of a run before, in this second, or of one still
  // going on; a symlink, which is never followed), this run's is the next free NumberedLogName
  // instead. A failed write leaves the log as it was before the line. Throws ReportWriteError.
  // After EndWith, lines are no longer written.
  void WriteLogLine(std::string_view line);

  // Ends the log of the run going on with `line`, written whole after any line being written
  // now, from any thread; the run's later lines are left out, so it stays the last. Nothing
  // when no run goes on, or when the line being written does not reach the OS within seconds.
  // Returns whether the line was written.
  bool EndWith(std::string_view line) noexcept;

  // Closes the log. Returns an error the OS reports only now for a write before.
  std::error_code Close() noexcept;

  // The full path of the log: the one written to, once the first line is. A copy, since an
  // interrupt's line may be the first, from another thread.
  std::string FileName() const {
    const std::lock_guard lock(mutex_);
    return file_name_;
  }

 private:
  void Open();
  void Append(std::string_view line);
  std::error_code CloseLocked() noexcept;

  // Guards all below: EndWith comes from another thread (an interrupt) or from within a run's
  // events (a window's session ending). Timed, so that an interrupt never waits for ever on a
  // line stuck in the OS (a network folder gone).
  mutable std::timed_mutex mutex_;
  bool going_on_ = false;  // from Begin to Close or EndWith
  std::string dir_;
  std::string open_dir_;
  std::string name_;
  std::string file_name_;
  std::optional<os::FileHandle> file_;
};

}  // namespace check
