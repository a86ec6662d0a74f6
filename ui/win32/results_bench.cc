// quorvel-results-bench.exe: times the Windows results view's appearance after a check of a long
// file, its repaint, and the scroll of its damaged frames' list to the end, as the Qt view's
// bench does. Not part of the program users get.
//   quorvel-results-bench [FRAMES [EVERY]]
// The results are those the check's observer gathers of FRAMES frames (100000), every EVERY-th
// damaged (10); the view is shown in a window and painted. Prints the milliseconds each step
// took.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>
#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "ui/results_bench_data.h"
#include "ui/win32/MainUnit.h"
#include "ui/win32/results_panel.h"

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Paints what waits to be painted, as the message loop would.
void Paint(HWND window) {
  ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  const std::int64_t frames = argc > 1 ? std::wcstoll(argv[1], nullptr, 10) : 100000;
  const std::int64_t every = argc > 2 ? std::max(1LL, std::wcstoll(argv[2], nullptr, 10)) : 10;
  ::LocalFree(argv);

  // A folder for the settings that nobody keeps: the defaults, never saved where they count.
  TForm1 form(FormPlaces{"C:\\nonexistent", "C:\\nonexistent", nullptr});
  ::SetWindowPos(form.Handle(), nullptr, 0, 0, 900, 760, SWP_NOZORDER);
  ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
  ui::Results results;
  auto start = std::chrono::steady_clock::now();
  ui::GatherBenchResults(results, frames, every);
  const double gathered = MillisecondsSince(start);

  const auto font = reinterpret_cast<HFONT>(::SendMessageW(form.Handle(), WM_GETFONT, 0, 0));
  ResultsPanel panel(form.Handle(), font, form);
  ::SetWindowPos(panel.Handle(), nullptr, 0, 240, 900, 520, SWP_NOZORDER | SWP_SHOWWINDOW);
  start = std::chrono::steady_clock::now();
  panel.Show(results);
  Paint(panel.Handle());
  const double shown = MillisecondsSince(start);

  start = std::chrono::steady_clock::now();
  ::InvalidateRect(panel.Handle(), nullptr, TRUE);
  ::RedrawWindow(panel.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  Paint(panel.Handle());
  const double repainted = MillisecondsSince(start);

  start = std::chrono::steady_clock::now();
  ListView_EnsureVisible(panel.FramesList(), ListView_GetItemCount(panel.FramesList()) - 1, FALSE);
  Paint(panel.Handle());
  const double scrolled = MillisecondsSince(start);

  ui::PrintBenchTimes(results, {gathered, shown, repainted, scrolled});
  return 0;
}
