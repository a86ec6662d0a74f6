// How drops, check runs and closes are ordered around each other, the same for every window
// the program has: one run at a time, begun after the drop's handler has returned; a drop
// that arrives during a run waits and becomes a run of its own after it; a close asked for
// while drops are being checked or wait saves the options at once, refuses further drops,
// and closes the window once the last accepted drop has been checked, saving the options once
// more (a box may have changed meanwhile). Platform-free: the window reports what happened and
// is called back for what to do.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace ui {

class RunQueue {
 public:
  // What the window does for the queue.
  class Window {
   public:
    virtual ~Window() = default;
    // Arranges for RunNext() to be called once the handler now running has returned.
    virtual void ScheduleRun() = 0;
    // The check run of one drop; it lets the window handle pending events as it goes.
    virtual void RunDrop(const std::vector<std::string>& paths) = 0;
    // Saves the options; a failure is the window's to tell the user about.
    virtual void SaveOptions() = 0;
    // Closes the window for good.
    virtual void CloseWindow() = 0;
  };

  explicit RunQueue(Window& window) : window_(window) {}

  // A drop of `paths`; false when it is refused: it holds nothing, or the window is closing.
  bool Drop(std::vector<std::string> paths);
  // Runs the oldest waiting drop, if no run goes on; what ScheduleRun() calls for.
  void RunNext();
  // A request to close the window. The options are saved at the first one. True when the
  // window may close now; false while a run goes on or drops wait: every drop the window
  // accepted is checked, then the options are saved again and CloseWindow() is called.
  bool RequestClose();

  bool Running() const { return running_; }
  // A run goes on, or drops wait for one.
  bool Busy() const { return running_ || !waiting_.empty(); }
  bool CloseRequested() const { return close_requested_; }

 private:
  void Schedule();
  // What follows a run, whether it ended normally or by an error.
  void AfterRun();

  Window& window_;
  // Runs never nest: each drop gets its own log and totals.
  std::deque<std::vector<std::string>> waiting_;
  bool running_ = false;
  bool run_scheduled_ = false;
  bool close_requested_ = false;
  bool closed_ = false;
};

}  // namespace ui
