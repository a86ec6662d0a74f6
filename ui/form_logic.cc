// The main window's logic: the hint's log folder, the throttled display of a run, the options
// and their saving, the command line's drop, the close, the session's end, and the texts of its
// error boxes.
#include "ui/form_logic.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>

#include "check/report/report_lines.h"
#include "platform/os/error.h"
#include "platform/os/paths.h"
#include "settings/settings.h"
#include "texts/run_texts.h"

namespace ui {

std::string ApplicationErrorText(const std::exception& error,
                                 const std::function<std::string(std::error_code)>& os_text) {
  std::string text;
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    text = check::Tr(kOutOfMemoryText);
  } else if (const auto* file = dynamic_cast<const check::os::FileError*>(&error);
             file != nullptr && file->shows_reason()) {
    text = file->words() + ": " + os_text(file->os_error());
  } else {
    text = error.what();
  }
  // Compared as bytes: every byte of a UTF-8 character past ASCII sorts after ".", as the
  // character does.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string LogFolderHint(const FormPlaces& places) {
  if (!places.user_log_dir) return check::Tr(kLabel2.text);
  return fmt::format(fmt::runtime(check::Tr("В каталоге {} будет файл quorvel-<дата-время>.log")),
                     places.log_dir);
}

FormLogic::FormLogic(FormWidgets& widgets, FormPlaces places, Now now)
    : widgets_(widgets),
      places_(std::move(places)),
      now_(std::move(now)),
      run_(places_.log_dir, *this, *this, places_.clock ? *places_.clock : system_clock_) {
  run_.CreateLogDirWhenMissing(places_.user_log_dir);
  run_.SetObserver(&collector_);
}

void FormLogic::FormCreate() {
  widgets_.ShowCaption(Caption::Label2, LogFolderHint(places_));
  widgets_.ShowCaption(Caption::LabelCurFile, "");
  widgets_.ShowCaption(Caption::LabelFrameNum, "");
  const check::CheckOptions options = settings::LoadOptions(places_.settings_dir);
  widgets_.SetTicked(Option::CheckBoxIncludeNormal, options.include_clean);
  widgets_.SetTicked(Option::CheckBoxDetailed, options.detailed);
  widgets_.SetTicked(Option::CheckBoxFileSize, options.duration);
  // No box shows it: the settings file's value is kept, used and saved as it is.
  all_formats_ = options.all_formats;
  // The elements now show the idle window; a run's first Flush compares against this.
  shown_ = Display{};
  wanted_ = shown_;
}

void FormLogic::FormClose() {
  settings::SaveOptions(places_.settings_dir, Options(), check::CurrentLanguage());
}

void FormLogic::ChooseLanguage(std::string_view language) {
  if (!check::SetLanguage(language)) return;
  widgets_.ShowFixedTexts();
  widgets_.ShowCaption(Caption::Label2, LogFolderHint(places_));
  if (CloseRequested()) widgets_.ShowTitle(std::string(kFormTitle) + check::Tr(kClosingWords));
}

check::CheckOptions FormLogic::Options() const {
  check::CheckOptions options;
  options.include_clean = widgets_.IsTicked(Option::CheckBoxIncludeNormal);
  options.detailed = widgets_.IsTicked(Option::CheckBoxDetailed);
  options.duration = widgets_.IsTicked(Option::CheckBoxFileSize);
  options.all_formats = all_formats_;
  return options;
}

void FormLogic::ShowException(const std::exception& error) {
  const std::string text = ApplicationErrorText(
      error, [this](std::error_code code) { return widgets_.OsErrorText(code); });
  widgets_.ShowStopBox(kApplicationTitle, text);
}

// --- Drops and closes ----------------------------------------------------------------------

bool FormLogic::DropPaths(const std::vector<std::string>& arguments) {
  std::vector<std::string> paths;
  paths.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    try {
      paths.push_back(check::os::AbsolutePath(argument));
    } catch (const std::exception&) {
      paths.push_back(argument);
    }
  }
  return Drop(std::move(paths));
}

bool FormLogic::Drop(std::vector<std::string> paths) {
  std::vector<std::string> taken = paths;
  if (!queue_.Drop(std::move(paths))) return false;
  results_.Taken(std::move(taken));
  // A drop waiting behind a run is shown as waiting; the view appears with the first run.
  if (results_.AnyRun()) widgets_.ShowResults(results_);
  return true;
}

void FormLogic::RunDrop(const std::vector<std::string>& paths) {
  stopping_ = false;
  last_flush_.reset();
  last_events_.reset();
  // Each log in the language it begins in, words (the run's check::LogLanguageHold) and
  // encoding alike: a language chosen during a run is the next run's.
  check::SetLogEncoding(check::DefaultLogEncoding(check::CurrentLanguage()));
  results_.RunBegins();
  widgets_.ShowResults(results_);
  bool stopped = false;
  try {
    run_.Run(paths);
  } catch (const check::RunInterrupted&) {
    stopping_ = false;
    stopped = true;
    collector_.Stopped();
  } catch (const std::exception& error) {
    // The run stopped where it failed, and the window shows where that was.
    collector_.Stopped();
    results_.RunEnds(true);
    Flush();
    widgets_.ShowResults(results_);
    ShowException(error);
    return;
  }
  results_.RunEnds(stopped);
  Flush();
  results_changed_ = false;
  widgets_.ShowResults(results_);
}

bool FormLogic::CloseQuery() {
  if (closing_ || queue_.RequestClose()) {
    closing_ = true;
    return true;
  }
  // Handled while the run lets events through: it and the drops waiting behind it are checked
  // with the window shown, and the queue closes the window after the last.
  widgets_.ShowTitle(std::string(kFormTitle) + check::Tr(kClosingWords));
  return false;
}

void FormLogic::SessionEnds() { StopRun(); }

bool FormLogic::StopRun() {
  if (!queue_.Running() || stopping_ || !run_.Interrupt()) return false;
  stopping_ = true;
  return true;
}

void FormLogic::SaveOptions() {
  try {
    FormClose();
  } catch (const std::exception& error) {
    // Told once; the window closes all the same rather than trap the user in it.
    ShowException(error);
  }
}

void FormLogic::CloseWindow() {
  closing_ = true;
  widgets_.DestroyForm();
}

// --- CheckDisplay -----------------------------------------------------------------------

void FormLogic::SetCurrentFileText(std::string_view text) { wanted_.file_text = text; }

void FormLogic::SetStatusText(std::string_view text) { wanted_.status_text = text; }

void FormLogic::ShowProgress(bool visible) {
  wanted_.progress_visible = visible;
  // A file begins or a path ends: shown at once, not at the next repaint slot.
  Flush();
}

void FormLogic::SetProgress(std::int64_t percent) {
  wanted_.progress = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

void FormLogic::HandlePendingEvents() {
  // Thrown between the run's own steps, where it stops as after a failed line: at once when the
  // session ended meanwhile, or in the events handled below.
  if (stopping_) throw check::RunInterrupted{};
  // A window of a file in the page cache takes some tens of microseconds; asking the toolkit
  // for events after each one would cost more than the check itself.
  const auto now = now_();
  if (last_events_ && now - *last_events_ < kEventInterval) return;
  last_events_ = now;
  if (!last_flush_ || now - *last_flush_ >= kRepaintInterval) {
    Flush();
    // The paths ended meanwhile join the table at the repaint's pace, not one by one.
    if (results_changed_) widgets_.ShowResults(results_);
    results_changed_ = false;
  }
  widgets_.ProcessEvents();
  if (stopping_) throw check::RunInterrupted{};
}

void FormLogic::FileBegins(std::string_view file_name) {
  wanted_.file_text = texts::FileBeginsText(file_name);
}

void FormLogic::FrameReached(std::int64_t frame_number) {
  wanted_.status_text = texts::FrameNumberText(frame_number);
}

void FormLogic::PathEnds() {
  wanted_.status_text = check::Tr(texts::kPathEndsText);
  wanted_.file_text.clear();
  results_changed_ = true;
}

void FormLogic::NoteUnchecked(std::string_view path, std::string_view what) {
  collector_.NoteUnchecked(path, what);
}

void FormLogic::NoteNoFrames(std::string_view path) { collector_.NoteNoFrames(path); }

void FormLogic::ShowError(check::InputFault fault, std::string_view /*path*/,
                          std::error_code /*os_error*/) {
  Flush();
  widgets_.ShowStopBox(texts::kInputFaultTitle, texts::InputFaultText(fault));
}

void FormLogic::Flush() {
  last_flush_ = now_();
  if (wanted_.file_text != shown_.file_text) {
    widgets_.ShowCaption(Caption::LabelCurFile, wanted_.file_text);
  }
  if (wanted_.status_text != shown_.status_text) {
    widgets_.ShowCaption(Caption::LabelFrameNum, wanted_.status_text);
  }
  if (wanted_.progress != shown_.progress) widgets_.SetBarPosition(wanted_.progress);
  if (wanted_.progress_visible != shown_.progress_visible) {
    widgets_.ShowBar(wanted_.progress_visible);
  }
  shown_ = wanted_;
}

}  // namespace ui
