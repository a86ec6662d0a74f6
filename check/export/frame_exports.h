// The per-frame exports of a check run (CSV, JSON, the damage map): an observer of the run
// that reads each frame's events in file order and hands the frames to the writers, whose text
// goes to their files as it grows, so that memory stays flat in a file's length.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "check/check_run.h"
#include "check/export/frame_events.h"
#include "dv/format_info.h"
#include "platform/output/export_file.h"

namespace check {

// One frame as the writers see it.
struct ExportFrame {
  std::int64_t number = 0;          // 0-based, in its file
  std::int64_t offset = 0;          // of its first byte in the file
  const dv::FormatFrameInfo& info;  // info.format is the frame's format
  FrameEvents events;
  // Its position at its format's frame rate (PositionTimecode).
  std::string position;
  // Its recorded timecode as most copies give it (with ';' before the frames in drop-frame
  // counting), else the text of the pack the report renders; absent when there is neither.
  std::optional<std::string> timecode;
  bool timecode_valid = false;  // whether `timecode` is a valid copy's
  // The bytes of the file it spans: less than its format's frame where it was cut short or
  // lost a channel.
  std::int64_t size = 0;
  bool laid_out = false;  // ScannedFrame::laid_out
};

// The frame numbered `number` in its file, at `offset`, as the writers see it.
ExportFrame ExportFrameOf(std::int64_t number, std::int64_t offset, const dv::FormatFrameInfo& info,
                          FrameEvents events);

// Turns the frames of a run into the text of one export, appended to text().
class ExportWriter {
 public:
  virtual ~ExportWriter() = default;
  // `path` as the report names it, UTF-8; `size` the file's size in bytes.
  virtual void FileBegin(const std::string& path, std::int64_t size) = 0;
  // The file as opened, valid until LastFrameSeen returns.
  virtual void FileOpened(const InputFile& /*file*/) {}
  virtual void Frame(const ExportFrame& frame) = 0;
  // After the file's last frame, in the run's thread while the file is open: a writer that
  // reads frames' bytes again does it here. FileEnd follows, in a thread of its own.
  virtual void LastFrameSeen() {}
  virtual void FileEnd(const FileOutcome& outcome) = 0;
  // A path not read, in its place among the files (FrameObserver::PathNotRead).
  virtual void PathNotRead(const std::string& path, PathStatus status, std::string_view reason) = 0;
  virtual void RunEnd(const BatchTotals& totals, std::int64_t path_count) = 0;

  // The text made so far and not yet taken.
  std::string& text() { return text_; }

 protected:
  std::string text_;
};

// An export that fails (a full disk, a pipe whose reader has gone) ends there, its file removed,
// and the run goes on for the report log and the other exports; Failures() tells them after.
//
// After a file's last frame each writer finishes its text and writes it out in a thread of its
// own while the run goes on; the next call that needs the writers waits for them. At the run's
// end each output is ended in its thread: its file's end, its run's end, and its file flushed
// and renamed, so that no file waits for another writer's text before its flush.
class FrameExports final : public FrameObserver {
 public:
  FrameExports() = default;
  FrameExports(const FrameExports&) = delete;
  FrameExports& operator=(const FrameExports&) = delete;
  // Waits for the writers' threads; the run may have ended between a file's end and the next.
  ~FrameExports() override;

  // Each writer's text goes to its file.
  void Add(std::unique_ptr<ExportWriter> writer, std::unique_ptr<ExportFile> file);
  // When the run has nothing else to write (no report log), the failure of its last export
  // ends it, with that ExportWriteError.
  void EndRunWithTheLast(bool end) { end_with_the_last_ = end; }

  // The files, in the order added.
  std::vector<const ExportFile*> Files() const;
  const std::vector<ExportWriteError>& Failures() const { return failures_; }

  // Refuses (OutputRefused) an export that is the report log.
  void LogNamed(const std::string& open_as, const std::string& path) override;
  void FileBegin(const std::string& path, std::int64_t size) override;
  void FileOpened(const InputFile& file) override;
  void Frame(std::int64_t number, const ScannedFrame& frame,
             const dv::FormatFrameInfo& info) override;
  void FileEnd(const FileOutcome& outcome) override;
  void PathNotRead(const std::string& path, PathStatus status, std::string_view reason) override;
  // Also commits the files: each is renamed into its place.
  void RunEnd(const BatchTotals& totals, std::int64_t path_count) override;
  std::vector<os::FileIdentity> OutputFiles() const override;

 private:
  struct Output {
    std::unique_ptr<ExportWriter> writer;
    std::unique_ptr<ExportFile> file;
    bool failed = false;
    // Its end of the file under way beside the run, and how its thread's work failed: what
    // only that thread touches until Join().
    std::thread ending;
    std::optional<ExportWriteError> ending_failure;
    std::exception_ptr ending_thrown;
  };
  // Writes what a writer made once it is worth a write call, or all of it.
  void Drain(Output& output, bool all);
  // The same in an output's own thread: its failure is kept for Join().
  static void DrainAside(Output& output, bool all);
  // Runs `work` for `output` in a thread (in this one when no thread can be had).
  template <typename Work>
  static std::thread Aside(Output& output, Work work);
  // Waits for the outputs' threads; then throws again what the first threw, else ends each
  // output whose work failed, in the files' order.
  void Join();
  // Ends `output` with `error`.
  void Failed(Output& output, const ExportWriteError& error);

  std::vector<Output> outputs_;
  std::vector<ExportWriteError> failures_;
  bool end_with_the_last_ = false;
  FrameEventDetector detector_;
};

// Formatting the exports share.
// `text` with &, <, > and " as HTML writes them.
std::string HtmlEscaped(std::string_view text);
// What became of a path, as one word: checked, partly_read, no_dv, missing, not_opened,
// not_a_file, empty_folder.
std::string_view PathStatusWord(PathStatus status);
// Why a file was not read whole, in the OS's words (UTF-8); empty when it was.
std::string ReadErrorText(const FileOutcome& outcome);
std::string RecDateText(const dv::RecDate& date);  // 2024-12-14
std::string RecTimeText(const dv::RecTime& time);  // 13:37:05
// The frame's event words, separated by spaces; empty when none.
std::string EventWords(FrameEvents events);
// "4:3", "16:9", or empty when unknown.
std::string_view AspectText(dv::Aspect aspect);
// "2x48000x16" (channels, rate, bits), or empty when unknown.
std::string AudioModeText(const std::optional<dv::AudioMode>& audio);

}  // namespace check
