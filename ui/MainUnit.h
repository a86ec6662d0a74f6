// The main window TForm1: the drop target, the three option boxes, the run's progress, and the
// application's general error handler. One check run per drop, on the window's thread.
#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "check/check_run.h"
#include "check/progress_display.h"
#include "ui/form_places.h"
#include "ui/run_queue.h"

class QCheckBox;
class QLabel;
class QProgressBar;

// Shows `message` as the application reports an error that reached it: captioned with the
// application title, stop icon, "." added when the message's last character sorts after ".".
// Returns when the user dismisses it.
void ApplicationShowException(const QString& message);

class TForm1 : public QWidget,
               public check::ProgressDisplay,
               public check::OptionsSource,
               private ui::RunQueue::Window {
  Q_OBJECT

 public:
  TForm1();
  explicit TForm1(FormPlaces places);
  ~TForm1() override;

  // The elements, owned by the window (as children).
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* LabelCurFile = nullptr;
  QLabel* LabelFrameNum = nullptr;
  QLabel* Label3 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QCheckBox* CheckBoxIncludeNormal = nullptr;
  QCheckBox* CheckBoxDetailed = nullptr;
  QCheckBox* CheckBoxFileSize = nullptr;

  // The report log of the current or last run; empty before the first.
  const std::string& LogFileName() const { return run_.LogFileName(); }
  const check::BatchTotals& Totals() const { return run_.Totals(); }
  // A run goes on, or drops wait for one.
  bool Busy() const { return queue_.Busy(); }

  // check::ProgressDisplay. While a file is read, events are handled at most kEventInterval
  // apart and the labels and the bar repainted at most kRepaintInterval apart (the first
  // window of a run does both); what each path and each run end with is shown at once.
  void SetCurrentFileText(std::string_view text) override;
  void SetStatusText(std::string_view text) override;
  void ShowProgress(bool visible) override;
  void SetProgress(std::int64_t percent) override;
  void HandlePendingEvents() override;
  void ShowError(std::string_view text, std::string_view path, std::error_code os_error) override;

  // check::OptionsSource: the ticks of the boxes as they are now.
  check::CheckOptions Options() const override;

  static constexpr std::chrono::milliseconds kEventInterval{10};
  static constexpr std::chrono::milliseconds kRepaintInterval{40};

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Display {
    std::string file_text;
    std::string status_text;
    bool progress_visible = false;
    int progress = 0;
  };

  void CreateElements();
  void FormCreate();
  // A drag the window would take now: it holds local files and can be copied, and the
  // program is not closing.
  bool CanTake(const QDropEvent* event) const;
  // Saves the options; throws settings::WriteError.
  void FormClose();
  // The check run of one drop.
  void WMDropFiles(const std::vector<std::string>& paths);
  // ui::RunQueue::Window.
  void ScheduleRun() override;
  void RunDrop(const std::vector<std::string>& paths) override { WMDropFiles(paths); }
  void SaveOptions() override;
  void CloseWindow() override;
  // Brings the labels and the bar up to `wanted_`.
  void Flush();

  FormPlaces places_;
  check::SystemClock system_clock_;
  check::CheckRun run_;
  Display wanted_;
  Display shown_;
  std::chrono::steady_clock::time_point last_flush_{};
  std::chrono::steady_clock::time_point last_events_{};
  ui::RunQueue queue_{*this};
  bool closing_ = false;  // the window's own close, once the queue has let it go
};
