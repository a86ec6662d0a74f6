// The main window TForm1 on Windows, made with the Windows API itself: the drop target
// (WM_DROPFILES), the three option boxes, the run's progress on the common controls' bar,
// the error boxes and the application's general error handler. One check run per drop, on
// the window's thread; drops and closes are ordered by the run queue the Qt window shares.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "check/check_run.h"
#include "check/progress_display.h"
#include "ui/form_places.h"
#include "ui/run_queue.h"

// Shows the message of an error that reached the application: captioned with the application
// title, stop icon, "." added when the message's last character sorts after ".". Returns when
// the user dismisses it.
void ApplicationShowException(const std::exception& error);

class TForm1 : public check::ProgressDisplay,
               public check::OptionsSource,
               private ui::RunQueue::Window {
 public:
  TForm1();
  explicit TForm1(FormPlaces places);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  ~TForm1() override;

  HWND Handle() const { return Form1; }
  // The window has not been closed yet.
  bool Open() const { return Form1 != nullptr; }

  // The elements, children of the window.
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  HWND LabelCurFile = nullptr;
  HWND LabelFrameNum = nullptr;
  HWND Label3 = nullptr;
  HWND ProgressBar1 = nullptr;
  HWND CheckBoxIncludeNormal = nullptr;
  HWND CheckBoxDetailed = nullptr;
  HWND CheckBoxFileSize = nullptr;

  // The report log of the current or last run; empty before the first.
  const std::string& LogFileName() const { return run_.LogFileName(); }
  const check::BatchTotals& Totals() const { return run_.Totals(); }
  // A run goes on, or drops wait for one.
  bool Busy() const { return queue_.Busy(); }

  // check::ProgressDisplay. While a file is read, messages are handled at most kEventInterval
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
  // Posted to itself: the run of the oldest waiting drop.
  static constexpr UINT kRunMessage = WM_APP + 1;

 private:
  struct Display {
    std::string file_text;
    std::string status_text;
    bool progress_visible = false;
    int progress = 0;
  };

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateElements();
  // Gives the elements `font` and sizes them to their text with it.
  void SetElementsFont(HFONT font);
  // Gives `label` the caption `text`, cut in its middle with "…" when it is wider than the
  // label; ShowCaption() shows it again after a change of font.
  void SetCaption(HWND label, std::string_view text);
  void ShowCaption(HWND label);
  void FormCreate();
  // Saves the options; throws settings::WriteError.
  void FormClose();
  // Takes the paths of a drop and releases its handle; the run follows once this returns.
  void WMDropFiles(HDROP drop);
  // ui::RunQueue::Window.
  void ScheduleRun() override;
  void RunDrop(const std::vector<std::string>& paths) override;
  void SaveOptions() override;
  void CloseWindow() override;
  // Brings the labels and the bar up to `wanted_`.
  void Flush();

  FormPlaces places_;
  check::SystemClock system_clock_;
  check::CheckRun run_;
  ui::RunQueue queue_{*this};
  HWND Form1 = nullptr;
  HFONT font_ = nullptr;           // the form's font, made and deleted by the window
  HFONT elements_font_ = nullptr;  // the font the elements have now: font_, or a WM_SETFONT's
  std::map<HWND, std::wstring> captions_;  // each label's whole caption
  Display wanted_;
  Display shown_;
  std::chrono::steady_clock::time_point last_flush_{};
  std::chrono::steady_clock::time_point last_events_{};
  bool closing_ = false;  // the window's own close, once the queue has let it go
};

// Handles the messages of the thread until `form` is closed.
void RunMessageLoop(const TForm1& form);
