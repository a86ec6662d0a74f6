// The command line's CheckDisplay: one status line on standard error, updated in place a
// few times a second when standard error is a terminal; errors and warnings always printed.
// Names are shown escaped (check::TerminalText): a file name must not drive the terminal. A
// check run's steps are worded as the window words them (texts/run_texts.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "check/progress_display.h"

namespace cli {

class TerminalProgress : public check::CheckDisplay {
 public:
  explicit TerminalProgress(bool show_progress) : show_progress_(show_progress) {}
  ~TerminalProgress() override { Clear(); }

  void SetCurrentFileText(std::string_view text) override;
  void SetStatusText(std::string_view text) override;
  void ShowProgress(bool visible) override;
  void SetProgress(std::int64_t percent) override;
  void HandlePendingEvents() override;
  void FileBegins(std::string_view file_name) override;
  void FrameReached(std::int64_t frame_number) override;
  void PathEnds() override;
  void ShowError(check::InputFault fault, std::string_view path, std::error_code os_error) override;
  void NoteNotAFile(std::string_view path, check::FileKind kind, std::error_code os_error) override;
  void NoteUnchecked(std::string_view path, std::string_view what) override;
  void NoteNoFrames(std::string_view path) override;

  // Removes the status line, before other output.
  void Clear();

 private:
  void Draw();

  bool show_progress_;
  bool line_shown_ = false;
  bool visible_ = false;
  std::string file_;
  std::string status_;
  std::int64_t percent_ = 0;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace cli
