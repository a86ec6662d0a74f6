// The check run and CheckFile: the window loop over each file, frame handling, the per-path
// trailer and the summary.
#include "check/check_run.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "check/report/report_lines.h"
#include "check/report/report_log.h"
#include "dv/dif_layout.h"
#include "dv/format.h"
#include "platform/input_file.h"
#include "platform/os/file.h"
#include "platform/os/folder.h"
#include "platform/os/locale.h"
#include "platform/os/output.h"
#include "platform/os/paths.h"
#include "platform/text/language.h"
#include "scan/frame_scan.h"

namespace check {

std::tm SystemClock::LocalNow() const { return os::LocalNow(); }

struct CheckRun::PathState {
  explicit PathState(const std::string& path) : path(path) {}
  // The path as the report writes it, converted once and only when a line needs it.
  const std::string& ReportPath() {
    if (report_path.empty()) report_path = PathForReport(path);
    return report_path;
  }

  const std::string& path;
  std::string report_path;
  // Whether the report takes frames of every format (else the window loop's frames alone).
  bool all_formats = false;
  std::int64_t frame_number = -1;                  // 0-based number of the last frame reported on
  const dv::Format* last_format = &dv::kDv25_625;  // of that frame
  std::int64_t any_number = -1;                    // the same among the frames of every format
  bool damaged = false;
  bool header_written = false;
  // Whether a frame of any format was found: a file with none is never clean.
  bool any_frame = false;
  // Frames of other formats than the report checks, by their index in dv::kFormats.
  std::array<std::int64_t, dv::kFormats.size()> unchecked{};
  bool HasUnchecked() const {
    for (const std::int64_t count : unchecked) {
      if (count > 0) return true;
    }
    return false;
  }
};

CheckRun::CheckRun(std::string log_dir, const OptionsSource& options, CheckDisplay& display,
                   const Clock& clock, std::string log_dir_open_as, Disk& disk)
    : log_dir_(std::move(log_dir)),
      log_dir_open_as_(std::move(log_dir_open_as)),
      options_(options),
      display_(display),
      clock_(clock),
      disk_(disk) {}

void CheckRun::Write(std::string_view line) {
  if (!write_log_) return;
  log_.WriteLogLine(line);
  log_written_ = true;
}

void CheckRun::MoveTo(const std::string& path, std::int64_t position, std::int64_t size) {
  const std::lock_guard lock(place_mutex_);
  if (place_.path != path) place_.path = path;
  place_.position = position;
  place_.size = size;
}

bool CheckRun::Interrupt() noexcept {
  try {
    std::string line;
    {
      const std::lock_guard lock(place_mutex_);
      line = place_.path.empty()
                 ? InterruptedLine()
                 : InterruptedFileLine(PathForReport(place_.path), {place_.position, place_.size});
    }
    return log_.EndWith(line);
  } catch (const std::exception&) {
    return false;  // no memory for the line: the log stays as it is
  }
}

void CheckRun::Run(const std::vector<std::string>& paths) {
  std::vector<PathToCheck> to_check;
  to_check.reserve(paths.size());
  for (const std::string& path : paths) to_check.push_back({path, {}});
  Run(to_check);
}

void CheckRun::Run(const std::vector<PathToCheck>& paths) {
  // The run's lines all in the language it begins in.
  const LogLanguageHold language;
  totals_ = {};
  problems_ = {};
  MoveTo({}, 0, 0);
  if (!write_log_) {
    CheckPaths(paths);
    return;
  }
  if (create_log_dir_) {
    if (const std::error_code error = os::CreateFolders(log_dir_)) {
      throw ReportFolderError(error, log_dir_);
    }
  }
  const std::string name = LogName(clock_.LocalNow());
  log_.Begin(log_dir_, name, log_dir_open_as_);
  try {
    if (observer_) {
      observer_->LogNamed(
          os::JoinPath(log_dir_open_as_.empty() ? log_dir_ : log_dir_open_as_, name),
          log_.FileName());
    }
    CheckPaths(paths);
  } catch (...) {
    log_.Close();  // a failed run holds its log no longer
    throw;
  }
  if (const std::error_code error = log_.Close()) throw ReportWriteError(error, log_.FileName());
}

void CheckRun::CheckPaths(const std::vector<PathToCheck>& paths) {
  paths_checked_ = 0;
  // Made before any input is read, and so found by a walk that meets them.
  outputs_ = observer_ ? observer_->OutputFiles() : std::vector<os::FileIdentity>{};
  output_folders_.clear();
  for (const std::string& folder :
       observer_ ? observer_->OutputFolders() : std::vector<std::string>{}) {
    os::FileIdentity identity{};
    bool exists = false;
    if (!os::IdentityOf(folder, identity, exists) && exists) {
      output_folders_.push_back({identity.volume, identity.index});
    }
  }
  log_written_ = log_known_ = false;
  for (const PathToCheck& path : paths) CheckFile(path.path, path.open_as);

  Write("");
  Write(SummaryHeading());
  const std::string point = ReportDecimalPoint();
  const std::int64_t path_count = paths_checked_;
  if (path_count > 0) Write(FilesSummaryLine({path_count, totals_.FilesWithErrors}, point));
  if (totals_.FramesTotal > 0) {
    Write(FramesSummaryLine({totals_.FramesTotal, totals_.FramesWithErrors}, point));
  }
  if (totals_.BlocksTotal > 0) {
    Write(BlocksSummaryLine({totals_.BlocksTotal, totals_.BlocksWithErrors}, point));
  }
  if (observer_) observer_->RunEnd(totals_, path_count);
}

// The scan's frames and steps, in file order, for the report and the display.
class CheckRun::Scan final : public ScanSink {
 public:
  Scan(CheckRun& run, PathState& state, std::int64_t size)
      : run_(run), state_(state), size_(size) {}

  void Frame(const ScannedFrame& frame) override {
    state_.any_frame = true;
    if (!state_.all_formats) run_.HandleFrame(frame, state_);
  }

  void Unchecked(const UncheckedFrame& frame) override {
    state_.any_frame = true;
    CountUnchecked(*frame.format);
  }

  void AnyFormat(const ScannedFrame& frame, const dv::FormatFrameInfo* info) override {
    state_.any_frame = true;
    ++state_.any_number;
    // The scan reads every frame's details for an observer.
    if (run_.observer_) run_.observer_->Frame(state_.any_number, frame, *info);
    if (state_.all_formats) {
      run_.HandleFrame(frame, state_);
    } else if (frame.format->system != dv::DvSystem::k625_50) {
      // The window loop takes a 625/50 frame of several channels channel by channel, and
      // nothing of the other system.
      CountUnchecked(*frame.format);
    }
  }

  void CountUnchecked(const dv::Format& format) {
    for (std::size_t i = 0; i < dv::kFormats.size(); ++i) {
      if (dv::kFormats[i] == &format) ++state_.unchecked[i];
    }
  }

  void Stepped(std::int64_t position) override {
    position_ = position;
    run_.MoveTo(state_.path, position, size_);
    CheckDisplay& display = run_.display_;
    display.FrameReached(state_.frame_number);
    // position × 100 div size, without the product's overflow (and without a 128-bit type,
    // which 32-bit targets lack).
    display.SetProgress(position / size_ * 100 + position % size_ * 100 / size_);
    display.HandlePendingEvents();
  }

  void Waiting() override { run_.display_.HandlePendingEvents(); }

  // How far the file has been checked: every byte before it was read.
  std::int64_t position() const { return position_; }

 private:
  CheckRun& run_;
  PathState& state_;
  const std::int64_t size_;
  std::int64_t position_ = 0;
};

void CheckRun::CheckFile(const std::string& path, const std::string& open_as) {
  const std::string& name = open_as.empty() ? path : open_as;
  std::error_code lookup_error;
  const FileKind kind = os::KindOf(name, lookup_error);
  if (kind == FileKind::kFolder) {
    CheckFolder(path, open_as);
  } else if (kind != FileKind::kRegularFile) {
    // Nothing at all, a FIFO, a socket or a device: never opened, since opening a FIFO would
    // hang the run.
    LeaveAlone(path, kind, lookup_error);
  } else {
    CheckRegularFile(path, name);
  }
}

void CheckRun::CheckFolder(const std::string& path, const std::string& open_as) {
  os::FolderWalk walk(open_as.empty() ? path : open_as);
  for (const os::FolderIdentity& folder : output_folders_) walk.Skip(folder);
  os::FolderWalk::Entry entry;
  bool any = false;
  while (walk.Next(entry)) {
    const std::string entry_path =
        entry.relative.empty() ? path : os::JoinPath(path, entry.relative);
    if (CheckEntry(walk, entry, entry_path)) any = true;
  }
  if (!any) {
    ++paths_checked_;
    ++problems_.not_files;
    display_.NoteNotAFile(path, FileKind::kFolder, {});
    if (observer_) {
      observer_->PathNotRead(path, PathStatus::kEmptyFolder, NotAFileWords(FileKind::kFolder));
    }
    Write(EmptyFolderLine(PathForReport(path)));
    EndPath();
  }
}

bool CheckRun::CheckEntry(os::FolderWalk& walk, const os::FolderWalk::Entry& entry,
                          const std::string& path) {
  if (entry.error || entry.kind != FileKind::kRegularFile) {
    if (IsOwnOutput(walk, entry, path, nullptr)) return false;
    LeaveAlone(path, entry.kind, entry.error);
    return true;
  }
  // Opened in the folder the walk holds, and read as opened: never by its path, which a link
  // put in its place since the listing would lead out of the folder.
  FileKind kind = FileKind::kRegularFile;
  std::error_code os_error;
  std::unique_ptr<InputFile> file =
      InputFile::OpenInFolder(walk.folder(), entry.name, path, kind, os_error, disk_);
  // A file that turned into a folder since the listing: walked as one.
  if (!file && kind == FileKind::kFolder && walk.Retake(entry, kind)) return false;
  if (IsOwnOutput(walk, entry, path, file.get())) return false;
  if (!file && kind != FileKind::kRegularFile && kind != FileKind::kUnknown &&
      kind != FileKind::kFolder) {
    // A link, a FIFO, a socket or a device in its place now: told as the listing would have.
    LeaveAlone(path, kind, {});
    return true;
  }
  if (!file && !os_error) os_error = std::make_error_code(std::errc::is_a_directory);
  BeginFile(path);
  CheckOpened(path, std::move(file), os_error);
  return true;
}

bool CheckRun::IsOwnOutput(const os::FolderWalk& walk, const os::FolderWalk::Entry& entry,
                           const std::string& path, const InputFile* file) {
  // A file written aside by another run (a check's export, a merge, a split piece) that is
  // about to take its name or be removed, or one a killed run left: half an output, never a
  // recording; no capture is named so. This run's own are told below by their identity.
  if (os::IsAsideName(entry.name)) return true;
  // The log before its first line: only its name tells it yet.
  if (write_log_ && path == log_.FileName()) return true;
  if (log_written_ && !log_known_) {
    log_known_ = true;
    const std::string& dir = log_dir_open_as_.empty() ? log_dir_ : log_dir_open_as_;
    os::FileIdentity log{};
    bool exists = false;
    if (!os::IdentityOf(os::JoinPath(dir, std::string(os::FileNameOf(log_.FileName()))), log,
                        exists) &&
        exists) {
      outputs_.push_back(log);
    }
  }
  if (outputs_.empty()) return false;
  os::FileIdentity identity{};
  if (file != nullptr) {
    if (os::IdentityOf(file->handle(), identity)) return false;
  } else if (entry.error || entry.kind == FileKind::kFolder || entry.kind == FileKind::kSymlink ||
             os::IdentityIn(walk.folder(), entry.name, identity)) {
    // What the walk never opens and no output writes to (a link is not followed to one).
    return false;
  }
  return std::find(outputs_.begin(), outputs_.end(), identity) != outputs_.end();
}

void CheckRun::LeaveAlone(const std::string& path, FileKind kind, std::error_code os_error) {
  ++paths_checked_;
  ++problems_.not_files;
  display_.NoteNotAFile(path, kind, os_error);
  if (observer_) {
    // The OS's reason where it could not look, else what the path names.
    const bool missing = os_error == std::errc::no_such_file_or_directory;
    const PathStatus status = missing    ? PathStatus::kMissing
                              : os_error ? PathStatus::kUnopened
                                         : PathStatus::kNotAFile;
    observer_->PathNotRead(path, status,
                           os_error ? os::ErrorText(os_error) : std::string(NotAFileWords(kind)));
  }
  // Never the clean file line or a duration: the path was not read.
  Write(UnopenedFileLine(PathForReport(path), NotAFileReason(kind, os_error)));
  EndPath();
}

void CheckRun::EndPath() {
  display_.PathEnds();
  display_.ShowProgress(false);
}

void CheckRun::BeginFile(const std::string& path) {
  ++paths_checked_;
  display_.FileBegins(os::FileNameOf(path));
  display_.ShowProgress(true);
}

void CheckRun::CheckRegularFile(const std::string& path, const std::string& name) {
  BeginFile(path);
  std::error_code os_error;
  std::unique_ptr<InputFile> file = InputFile::Open(name, os_error, disk_);
  CheckOpened(path, std::move(file), os_error);
}

void CheckRun::CheckOpened(const std::string& path, std::unique_ptr<InputFile> file,
                           std::error_code os_error) {
  PathState state(path);
  if (!file) {
    ++problems_.unopened;
    display_.ShowError(InputFault::kNotOpened, path, os_error);
    if (observer_) observer_->PathNotRead(path, PathStatus::kUnopened, os::ErrorText(os_error));
    // Never the clean file line or a duration: the file was not read.
    Write(UnopenedFileLine(state.ReportPath(), ReasonForReport(os_error)));
    EndPath();
    return;
  }
  // For a file not read to its end: the line that tells so, in place of the clean file line,
  // which would call a file fine that was read only in part.
  std::string failure;
  const std::int64_t size = file->size();
  if (size <= 0) display_.SetProgress(100);  // nothing to read: no window, shown as done
  Scan scan(*this, state, size);
  MoveTo(path, 0, size);
  if (observer_) {
    observer_->FileBegin(path, size);
    observer_->FileOpened(*file);
  }
  // Without the report, the run's totals are the exports': of every format.
  state.all_formats = options_.Options().all_formats || !write_log_;
  ScanOptions scan_options;
  scan_options.find_unchecked = true;
  scan_options.all_formats = state.all_formats || observer_ != nullptr;
  scan_options.read_info = observer_ != nullptr;
  const std::error_code read_error = ScanFrames(*file, scan, scan_options);
  FileOutcome outcome{state.any_frame ? PathStatus::kChecked : PathStatus::kNoFrames, size, {}};
  if (read_error) {
    // A file that got shorter was read up to its new end, which the last window may have
    // passed.
    const std::int64_t short_end = file->ShortEnd();
    outcome = {PathStatus::kPartlyRead,
               short_end >= 0 ? std::min(scan.position(), short_end) : scan.position(), read_error};
  }
  if (observer_) observer_->FileEnd(outcome);
  if (read_error) {
    ++problems_.unreadable;
    display_.ShowError(InputFault::kReadFailed, path, read_error);
    failure = PartlyReadFileLine(state.ReportPath(), {outcome.bytes_read, size},
                                 ReasonForReport(read_error));
  }
  file.reset();
  MoveTo({}, 0, 0);

  // The trailer of a file read.
  if (!failure.empty()) {
    Write(failure);
  } else if (!state.any_frame) {
    // Nothing of DV in it at all (an empty file, another kind of file): never clean either.
    ++problems_.no_frames;
    display_.NoteNoFrames(path);
    Write(NoFramesFileLine(state.ReportPath()));
  } else if (state.HasUnchecked()) {
    // Never the clean file line for frames that were not checked.
    ++problems_.unchecked;
    std::vector<UncheckedCount> counts;
    for (std::size_t i = 0; i < dv::kFormats.size(); ++i) {
      if (state.unchecked[i] > 0) counts.push_back({dv::kFormats[i]->name, state.unchecked[i]});
    }
    display_.NoteUnchecked(path, UncheckedFramesText(counts));
    Write(UncheckedFileLine(state.ReportPath(), counts));
  } else if (!state.damaged && options_.Options().include_clean) {
    Write(CleanFileLine(state.ReportPath()));
  }
  const std::int64_t frame_count = state.frame_number + 1;
  if (options_.Options().duration) {
    Write(DurationLine(state.ReportPath(), frame_count, *state.last_format));
  }
  EndPath();
  if (state.damaged) ++totals_.FilesWithErrors;
}

void CheckRun::HandleFrame(const ScannedFrame& frame, PathState& state) {
  ++state.frame_number;
  state.last_format = frame.format;
  ++totals_.FramesTotal;
  const dv::VideoErrorCount& count = frame.count;
  if (count.damaged_blocks > 0) {
    state.damaged = true;
    ++totals_.FramesWithErrors;
    if (!state.header_written) {
      Write(FileHeaderLine(state.ReportPath()));
      state.header_written = true;
    }
    const FrameError error{state.frame_number,
                           frame.has_timecode ? std::optional(frame.timecode.view()) : std::nullopt,
                           count.damaged_blocks, count.video_blocks, frame.format};
    if (options_.Options().detailed) {
      Write(FrameErrorLine(error, /*detailed=*/true));
      for (int sta = 1; sta < dv::kStaValues; ++sta) {
        if (count.sta[sta] != 0) Write(StaCountLine(sta, count.sta[sta]));
      }
    } else {
      Write(FrameErrorLine(error, /*detailed=*/false));
    }
    if (count.lost_blocks > 0) Write(LostBlocksLine(count.lost_blocks));
  }
  totals_.BlocksTotal += count.video_blocks;
  totals_.BlocksWithErrors += count.damaged_blocks;
}

}  // namespace check
