// The run queue's bookkeeping.
#include "ui/run_queue.h"

namespace ui {

bool RunQueue::Drop(std::vector<std::string> paths) {
  if (close_requested_ || paths.empty()) return false;
  waiting_.push_back(std::move(paths));
  // The run starts once the drop's handler has returned, so the program that dragged is
  // released first instead of waiting for the whole check.
  Schedule();
  return true;
}

void RunQueue::Schedule() {
  if (running_ || run_scheduled_ || closed_ || waiting_.empty()) return;
  run_scheduled_ = true;
  window_.ScheduleRun();
}

void RunQueue::RunNext() {
  run_scheduled_ = false;
  if (running_ || closed_ || waiting_.empty()) return;
  const std::vector<std::string> paths = std::move(waiting_.front());
  waiting_.pop_front();
  running_ = true;
  try {
    window_.RunDrop(paths);
  } catch (...) {
    AfterRun();
    throw;
  }
  AfterRun();
}

void RunQueue::AfterRun() {
  running_ = false;
  if (!waiting_.empty()) {
    // Also after a close: the user saw these drops taken, so each is checked.
    Schedule();
    return;
  }
  if (!close_requested_) return;
  // The program ends with the last drop. The options were saved when the close was asked
  // for; a box changed since then is kept by saving them again.
  closed_ = true;
  window_.SaveOptions();
  window_.CloseWindow();
}

bool RunQueue::RequestClose() {
  if (!close_requested_) {
    close_requested_ = true;
    window_.SaveOptions();
  }
  if (Busy()) return false;
  closed_ = true;
  return true;
}

}  // namespace ui
