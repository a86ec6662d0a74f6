// What a run shows while it goes on: the progress of any run (ProgressDisplay), whose texts the
// merge and the split, which only the command line runs, set themselves; and a check run's
// steps (CheckDisplay), which each front end words (texts/run_texts.h). The front ends, windowed
// or on the command line, each provide their own, and the options the check run reads as it
// needs them (check/check_options.h).
#pragma once

#include <cstdint>
#include <string_view>
#include <system_error>

#include "check/check_options.h"
#include "platform/file_kind.h"

namespace check {

// Why a check run could not read a file: it did not open, or a read failed.
enum class InputFault { kNotOpened, kReadFailed };

class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // Texts are UTF-8.
  virtual void SetCurrentFileText(std::string_view text) = 0;
  virtual void SetStatusText(std::string_view text) = 0;
  virtual void ShowProgress(bool visible) = 0;
  // Percent of the file read; values above 100 show as full.
  virtual void SetProgress(std::int64_t percent) = 0;
  // Lets the front end handle what is waiting (repaint, option changes) and returns.
  virtual void HandlePendingEvents() = 0;
};

class CheckDisplay : public ProgressDisplay {
 public:
  // The check of a regular file begins: `file_name` is its name without its folder.
  virtual void FileBegins(std::string_view file_name) = 0;
  // The 0-based number of the last frame found in the file (-1 before its first), as the run
  // steps through it.
  virtual void FrameReached(std::int64_t frame_number) = 0;
  // A path is done with, whatever it was: no file is shown, and the status says so; the run
  // hides the progress after it.
  virtual void PathEnds() = 0;
  // A file the run could not read, which the user must hear about at once; the run goes on
  // after it returns. `os_error` is the OS's error behind it (errno, or GetLastError on
  // Windows, each in its category), for a front end that can say more.
  virtual void ShowError(InputFault fault, std::string_view path, std::error_code os_error) = 0;
  // A path that is no regular file, with what it names instead or, for kUnknown, the OS's
  // reason it could not be looked at; it is reported only as the options ask.
  virtual void NoteNotAFile(std::string_view /*path*/, FileKind /*kind*/,
                            std::error_code /*os_error*/) {}
  // A file holding frames the report does not check: `what` (UTF-8) says how many of which
  // format, as its report line does.
  virtual void NoteUnchecked(std::string_view /*path*/, std::string_view /*what*/) {}
  // A file read whole that holds no frame of any DV format (an empty file among them).
  virtual void NoteNoFrames(std::string_view /*path*/) {}
};

}  // namespace check
