// What the main window does whichever toolkit draws it: what its labels and bar are to show and
// when (the CheckDisplay the check run drives, with its repaint throttle), where its hint
// says the logs go, its creation and closing, the files of its command line, its boxes as
// CheckOptions kept in the settings file, the order of drops, runs and closes, and the texts of its
// error boxes. It drives a toolkit through FormWidgets; each TForm1 wires its own widgets to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check/check_run.h"
#include "check/progress_display.h"
#include "ui/form_elements.h"
#include "ui/form_places.h"
#include "ui/results.h"
#include "ui/run_queue.h"

namespace ui {

// What the logic asks of a toolkit's window. Texts are UTF-8.
class FormWidgets {
 public:
  virtual ~FormWidgets() = default;
  virtual void ShowCaption(Caption label, std::string_view text) = 0;
  virtual void ShowBar(bool visible) = 0;
  // 0 to 100.
  virtual void SetBarPosition(int percent) = 0;
  virtual bool IsTicked(Option box) const = 0;
  virtual void SetTicked(Option box, bool ticked) = 0;
  // A modal box with the stop icon and one OK button; returns when the user dismisses it.
  virtual void ShowStopBox(std::string_view caption, std::string_view text) = 0;
  // The toolkit handles what waits in its queue (repaints, clicks, drops) and returns.
  virtual void ProcessEvents() = 0;
  virtual void ShowTitle(std::string_view title) = 0;
  // Arranges for FormLogic::RunNext() once the handler now running has returned.
  virtual void PostRun() = 0;
  // Closes the window for good; the logic has let it go.
  virtual void DestroyForm() = 0;
  // The system's own words for an OS error.
  virtual std::string OsErrorText(std::error_code code) const { return code.message(); }
  // Shows the texts of the elements the logic does not caption (the hint's first and last
  // line, the boxes) again, in the language spoken now.
  virtual void ShowFixedTexts() {}
  // The results of the drops changed (one was taken, a run began, paths ended, a run ended):
  // the results view shows them, appearing with the first run.
  virtual void ShowResults(const Results& /*results*/) {}
};

// The text the general error box shows for `error`, "." added when its last character sorts
// after ".": out of memory in words of its own; a file error that gives the OS's reason (a
// failed report: the log) gives it in `os_text`'s words; anything else its message.
std::string ApplicationErrorText(const std::exception& error,
                                 const std::function<std::string(std::error_code)>& os_text);

// The second line of the window's hint (UTF-8): where the logs will be. The form's own text
// while they go beside the program; a folder of the user's is named.
std::string LogFolderHint(const FormPlaces& places);

class FormLogic : public check::CheckDisplay,
                  public check::OptionsSource,
                  private RunQueue::Window {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;

  // Calls nothing of `widgets` until FormCreate(), so a window may pass itself before its
  // elements exist. A log folder of the user's is made by the first run that needs it; the
  // program's own folder is there.
  FormLogic(FormWidgets& widgets, FormPlaces places, Now now = &std::chrono::steady_clock::now);

  // The report log of the current or last run; empty before the first.
  std::string LogFileName() const { return run_.LogFileName(); }
  const check::BatchTotals& Totals() const { return run_.Totals(); }
  // A run goes on, or drops wait for one.
  bool Busy() const { return queue_.Busy(); }
  bool CloseRequested() const { return queue_.CloseRequested(); }

  // check::CheckDisplay. While a file is read, events are handled at most kEventInterval
  // apart and the labels and the bar repainted at most kRepaintInterval apart (the first
  // window of a run does both); what each path and each run end with is shown at once.
  void SetCurrentFileText(std::string_view text) override;
  void SetStatusText(std::string_view text) override;
  void ShowProgress(bool visible) override;
  void SetProgress(std::int64_t percent) override;
  void HandlePendingEvents() override;
  // The check run's steps, in the words of texts/run_texts.h.
  void FileBegins(std::string_view file_name) override;
  void FrameReached(std::int64_t frame_number) override;
  void PathEnds() override;
  void ShowError(check::InputFault fault, std::string_view path, std::error_code os_error) override;
  void NoteUnchecked(std::string_view path, std::string_view what) override;
  void NoteNoFrames(std::string_view path) override;

  // check::OptionsSource: the ticks of the boxes as they are now.
  check::CheckOptions Options() const override;

  // The window's creation, once its elements exist: the hint names the log folder, the two
  // status labels are cleared and the boxes ticked as the settings file has them.
  void FormCreate();
  // Saves the options and the language; throws settings::WriteError.
  void FormClose();
  // The language the user chose in the window: spoken from now on, by the window and the
  // logs of the runs after it, and saved with the options.
  void ChooseLanguage(std::string_view language);
  // A drop of `paths`, checked once the handler now running has returned; false when it is
  // refused: it holds nothing, or the window is closing.
  bool Drop(std::vector<std::string> paths);
  // Files named on the program's command line (a desktop's "Open with"): the window's first
  // drop, in order, each made absolute as a drop gives it. A path whose folder is unknown (the
  // current folder is gone) stays as given, for the report to tell.
  bool DropPaths(const std::vector<std::string>& arguments);
  // What FormWidgets::PostRun() arranges for.
  void RunNext() { queue_.RunNext(); }
  // A request to close the window: true when it may close now. Otherwise the title says that
  // the program is closing, and the window closes after the last drop it took.
  bool CloseQuery();
  // The session ends (the user logs off, the system shuts down) while the window is open: the
  // run going on stops at once, its log ending with the line that says it was interrupted and
  // where; the drops waiting stay in the queue, as for any run that ended.
  void SessionEnds();
  // The log of the run going on gets that line, from any thread (an interrupt's), and no line
  // after it; the run itself goes on until the program ends.
  bool InterruptRun() noexcept { return run_.Interrupt(); }
  // The user's "Остановить": the run going on ends after the frame in hand, as at the session's
  // end. False when no run goes on.
  bool StopRun();

  // Every drop's results, for the results view.
  const Results& DropResults() const { return results_; }

  // The general error handler: tells the user about an error that reached the window.
  void ShowException(const std::exception& error);

  static constexpr std::chrono::milliseconds kEventInterval{10};
  static constexpr std::chrono::milliseconds kRepaintInterval{40};

 private:
  struct Display {
    std::string file_text;
    std::string status_text;
    bool progress_visible = false;
    int progress = 0;
  };

  // RunQueue::Window.
  void ScheduleRun() override { widgets_.PostRun(); }
  void RunDrop(const std::vector<std::string>& paths) override;
  void SaveOptions() override;
  void CloseWindow() override;
  // Brings the labels and the bar up to `wanted_`.
  void Flush();

  FormWidgets& widgets_;
  FormPlaces places_;
  Now now_;
  check::SystemClock system_clock_;
  check::CheckRun run_;
  Results results_;
  ResultsCollector collector_{results_};
  bool results_changed_ = false;  // shown at the next repaint
  RunQueue queue_{*this};
  Display wanted_;
  Display shown_;
  bool all_formats_ = false;  // the settings file's, which no box shows
  // Unset at the start of a run, whose first window both repaints and handles events.
  std::optional<std::chrono::steady_clock::time_point> last_flush_;
  std::optional<std::chrono::steady_clock::time_point> last_events_;
  bool closing_ = false;   // the window's own close, once the queue has let it go
  bool stopping_ = false;  // the run going on stops at its next events, its log ended
};

}  // namespace ui
