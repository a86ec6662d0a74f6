// The check run: what the program does with one drop of paths. It names a new report log,
// checks every path in turn (CheckFile), and ends the report with the run's totals.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check/progress_display.h"
#include "check/report/report_log.h"
#include "dv/format.h"
#include "dv/format_info.h"
#include "dv/frame_analysis.h"
#include "platform/input_file.h"
#include "platform/os/folder.h"
#include "platform/os/output.h"

namespace check {

struct ScannedFrame;

struct BatchTotals {
  std::int64_t FilesWithErrors = 0;
  std::int64_t FramesTotal = 0;
  std::int64_t FramesWithErrors = 0;
  std::int64_t BlocksTotal = 0;
  std::int64_t BlocksWithErrors = 0;
};

// What became of one path of a run, as the exports name it.
enum class PathStatus {
  kChecked,      // read whole, frames found in it
  kPartlyRead,   // opened, but a read failed or the file got shorter meanwhile
  kNoFrames,     // read whole, without a frame of any DV format
  kMissing,      // nothing at the path
  kUnopened,     // could not be opened, or the OS could not look at it
  kNotAFile,     // a FIFO, a socket, a device, a symbolic link inside a folder
  kEmptyFolder,  // a folder with nothing to check
};

// How the reading of a file that opened ended.
struct FileOutcome {
  PathStatus status = PathStatus::kChecked;  // kChecked, kPartlyRead or kNoFrames
  std::int64_t bytes_read = 0;               // from its start
  std::error_code error;                     // why not further: set for kPartlyRead
};

// Told of every frame of a run, in file order, for outputs beside the report log. A file that
// cannot be opened has no FileBegin and no FileEnd, but PathNotRead, as every path not read.
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  // Once the run's report log is named, before any path is read: `open_as` opens it, `path`
  // names it. May throw, ending the run there.
  virtual void LogNamed(const std::string& /*open_as*/, const std::string& /*path*/) {}
  virtual void FileBegin(const std::string& path, std::int64_t size) = 0;
  // Right after FileBegin: the file as opened, for an observer that reads frames' bytes again
  // (the pictures of damaged frames); valid until FileEnd.
  virtual void FileOpened(const InputFile& /*file*/) {}
  // Every frame of every DV format (a DVCPRO50 or HD frame once, with all its channels):
  // `number` is the frame's 0-based number among them in its file; `info` its detailed
  // analysis.
  virtual void Frame(std::int64_t number, const ScannedFrame& frame,
                     const dv::FormatFrameInfo& info) = 0;
  virtual void FileEnd(const FileOutcome& outcome) = 0;
  // A path of the run that was not read (no file, a file that did not open, an empty folder),
  // in its place among the files: `reason` (UTF-8) is the OS's, or what the path names.
  virtual void PathNotRead(const std::string& /*path*/, PathStatus /*status*/,
                           std::string_view /*reason*/) {}
  // After the summary, with the totals it tells and the count of paths checked.
  virtual void RunEnd(const BatchTotals& totals, std::int64_t path_count) = 0;
  // The files the outputs write to, as the run begins: a folder walked never checks them.
  virtual std::vector<os::FileIdentity> OutputFiles() const { return {}; }
  // The folders that hold the outputs' files alone (the pictures of frames, the run's and earlier
  // runs'), as the run begins: a folder walked never walks into them.
  virtual std::vector<std::string> OutputFolders() const { return {}; }
};

// Several observers of one run, each told in turn, in the order added.
class Observers final : public FrameObserver {
 public:
  // Null is left out.
  void Add(FrameObserver* observer);
  // The one observer there is, or this, or null when there is none.
  FrameObserver* Single();

  void LogNamed(const std::string& open_as, const std::string& path) override;
  void FileBegin(const std::string& path, std::int64_t size) override;
  void FileOpened(const InputFile& file) override;
  void Frame(std::int64_t number, const ScannedFrame& frame,
             const dv::FormatFrameInfo& info) override;
  void FileEnd(const FileOutcome& outcome) override;
  void PathNotRead(const std::string& path, PathStatus status, std::string_view reason) override;
  void RunEnd(const BatchTotals& totals, std::int64_t path_count) override;
  std::vector<os::FileIdentity> OutputFiles() const override;
  std::vector<std::string> OutputFolders() const override;

 private:
  std::vector<FrameObserver*> observers_;
};

// The moment a run begins, in local time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::tm LocalNow() const = 0;
};

class SystemClock : public Clock {
 public:
  std::tm LocalNow() const override;
};

// How one path of a run went, for a front end that must tell the user more than the report.
struct PathProblems {
  int not_files = 0;   // no regular file at the path, or a folder with nothing to check
  int unopened = 0;    // could not be opened
  int unreadable = 0;  // a read failed part way
  int unchecked = 0;   // held frames of formats the report does not check
  int no_frames = 0;   // read whole, and held no frame of any DV format
};

// Thrown out of a display's HandlePendingEvents to stop the run there, once CheckRun::Interrupt
// has ended its log (a window whose session ends); the run lets it through.
struct RunInterrupted {};

class CheckRun {
 public:
  // The logs go into `log_dir`, which is opened by `log_dir_open_as` when that is given, as
  // PathToCheck::open_as below.
  // Input files are opened and read through `disk`.
  CheckRun(std::string log_dir, const OptionsSource& options, CheckDisplay& display,
           const Clock& clock, std::string log_dir_open_as = {}, Disk& disk = OsDisk());

  // Whether a run creates its log folder, and the folders above it, when they are missing: the
  // program's own choice of folder is made when first needed, a folder the user named must
  // exist. Off until set.
  void CreateLogDirWhenMissing(bool create) { create_log_dir_ = create; }

  // Checks `paths` in order into a new report log. A log folder that takes no file ends the
  // run before any path is read, with ReportFolderError. A failed report write ends the run
  // there and propagates as ReportWriteError; lines written before it stay in the log.
  void Run(const std::vector<std::string>& paths);

  // A path as the report and the display name it, and the name to open it by when that
  // differs: a relative path from a command line stays openable even when its absolute form
  // is longer than the OS takes.
  struct PathToCheck {
    std::string path;
    std::string open_as;  // empty: open `path` itself
  };
  void Run(const std::vector<PathToCheck>& paths);

  // Checks one path into the current log and updates the totals. A folder is checked file by
  // file (see os::FolderWalk), each of its entries a path of the run; one that holds nothing
  // is said to. A path that is not read is never called clean: it gets the line that tells why.
  void CheckFile(const std::string& path, const std::string& open_as = {});

  // Ends the log of the run going on with the line that says it was interrupted, and where: the
  // file being read and how far, else between files. From any thread, at any moment of the
  // run; its later lines are left out, so this one stays the last. Nothing when no run goes
  // on or it writes no log. Returns whether the line was written.
  bool Interrupt() noexcept;

  // Frames are read in detail only for an observer; null: none.
  void SetObserver(FrameObserver* observer) { observer_ = observer; }
  // Without the report log, a run only counts (for its totals and an observer).
  void SetWriteLog(bool write_log) { write_log_ = write_log; }

  // The log of the last run: the one written to, once its first line is (another run at the
  // same moment may have taken the first name).
  std::string LogFileName() const { return log_.FileName(); }
  const BatchTotals& Totals() const { return totals_; }
  const PathProblems& Problems() const { return problems_; }

 private:
  struct PathState;
  class Scan;
  void CheckPaths(const std::vector<PathToCheck>& paths);
  void CheckFolder(const std::string& path, const std::string& open_as);
  // One entry of a walk that is no folder; false when it is left out (an output of the run).
  bool CheckEntry(os::FolderWalk& walk, const os::FolderWalk::Entry& entry,
                  const std::string& path);
  // Whether the walk's `entry` is one of the run's own outputs or temporaries; `file` is the
  // entry opened, when it is a regular file.
  bool IsOwnOutput(const os::FolderWalk& walk, const os::FolderWalk::Entry& entry,
                   const std::string& path, const InputFile* file);
  void CheckRegularFile(const std::string& path, const std::string& name);
  // A file's turn begins: counted, and shown.
  void BeginFile(const std::string& path);
  // A file opened as `file`, or not (`os_error` says why).
  void CheckOpened(const std::string& path, std::unique_ptr<InputFile> file,
                   std::error_code os_error);
  // A path that is not read: no file, or a folder that could not be listed.
  void LeaveAlone(const std::string& path, FileKind kind, std::error_code os_error);
  // What the display shows after each path.
  void EndPath();
  // A frame the report takes: a window loop's frame, or with every format a frame of any.
  void HandleFrame(const ScannedFrame& frame, PathState& state);
  void Write(std::string_view line);
  // Where the run is, for Interrupt: `path` read up to `position` of `size` bytes; an empty
  // path between files.
  void MoveTo(const std::string& path, std::int64_t position, std::int64_t size);

  std::string log_dir_;
  std::string log_dir_open_as_;
  const OptionsSource& options_;
  CheckDisplay& display_;
  const Clock& clock_;
  Disk& disk_;
  ReportLog log_;
  BatchTotals totals_;
  PathProblems problems_;
  // The paths of the run so far: those given, each folder's entries in its place.
  std::int64_t paths_checked_ = 0;
  FrameObserver* observer_ = nullptr;
  // The files the run writes, told apart from its inputs: the outputs', and the log's once
  // it is written to (log_known_).
  std::vector<os::FileIdentity> outputs_;
  bool log_written_ = false;
  // The folders of the outputs' files alone (FrameObserver::OutputFolders), as the run began.
  std::vector<os::FolderIdentity> output_folders_;
  bool log_known_ = false;
  bool write_log_ = true;
  bool create_log_dir_ = false;
  // Where the run is; guarded by place_mutex_, since Interrupt may come from another thread.
  struct Place {
    std::string path;
    std::int64_t position = 0;
    std::int64_t size = 0;
  };
  std::mutex place_mutex_;
  Place place_;
};

}  // namespace check
