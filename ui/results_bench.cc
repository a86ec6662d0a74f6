// quorvel-results-bench: times the results view's appearance after a check of a long file, its
// repaint, and the scroll of its damaged frames' list to the end. Not part of the program users
// get.
//   quorvel-results-bench [FRAMES [EVERY]]
// The results are those the check's observer gathers of FRAMES frames (100000), every EVERY-th
// damaged (1: all); the view is shown and painted into an image, as a window's first paint.
// Prints the milliseconds each step took.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <cstdlib>

#include "ui/form_logic.h"
#include "ui/results_bench_data.h"
#include "ui/results_panel.h"

namespace {

// A window's widgets that show nothing: the bench drives the view itself.
class NoWidgets : public ui::FormWidgets {
 public:
  void ShowCaption(ui::Caption, std::string_view) override {}
  void ShowBar(bool) override {}
  void SetBarPosition(int) override {}
  bool IsTicked(ui::Option) const override { return false; }
  void SetTicked(ui::Option, bool) override {}
  void ShowStopBox(std::string_view, std::string_view) override {}
  void ProcessEvents() override {}
  void ShowTitle(std::string_view) override {}
  void PostRun() override {}
  void DestroyForm() override {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const std::int64_t frames = argc > 1 ? std::atoll(argv[1]) : 100000;
  const std::int64_t every = argc > 2 ? std::max(1LL, std::atoll(argv[2])) : 10;
  NoWidgets widgets;
  ui::FormLogic logic(widgets, FormPlaces{"/nonexistent", "/nonexistent", nullptr});
  ui::Results results;
  QElapsedTimer clock;
  clock.start();
  ui::GatherBenchResults(results, frames, every);
  const double gathered = clock.nsecsElapsed() / 1e6;

  ResultsPanel panel(nullptr, logic);
  panel.resize(900, 520);
  clock.restart();
  panel.Show(results);
  QImage image(panel.size(), QImage::Format_RGB32);
  panel.render(&image);
  const double shown = clock.nsecsElapsed() / 1e6;

  clock.restart();
  panel.render(&image);
  const double repainted = clock.nsecsElapsed() / 1e6;

  clock.restart();
  QTableView* list = panel.FramesView();
  list->scrollToBottom();
  panel.render(&image);
  const double scrolled = clock.nsecsElapsed() / 1e6;

  ui::PrintBenchTimes(results, {gathered, shown, repainted, scrolled});
  return 0;
}
