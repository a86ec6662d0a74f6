// The order of drops, runs and closes that both windows share, driven by a scripted window:
// each scheduled run is delivered when the script says, as a message loop would.
#include "ui/run_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class ScriptedWindow : public ui::RunQueue::Window {
 public:
  void ScheduleRun() override { ++scheduled; }
  void RunDrop(const std::vector<std::string>& paths) override {
    runs.push_back(paths);
    if (during_run) during_run(runs.size());
  }
  void SaveOptions() override { events.push_back("save"); }
  void CloseWindow() override { events.push_back("close"); }

  // Delivers the scheduled runs, as the message loop would once the handler has returned.
  void DeliverScheduled(ui::RunQueue& queue) {
    while (scheduled > 0) {
      --scheduled;
      queue.RunNext();
    }
  }

  int scheduled = 0;
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> events;
  std::function<void(std::size_t)> during_run;  // called with the number of the run
};

TEST(RunQueue, ADropRunsAfterItsHandlerReturns) {
  ScriptedWindow window;
  ui::RunQueue queue(window);
  EXPECT_FALSE(queue.Drop({}));  // nothing in it
  ASSERT_TRUE(queue.Drop({"a.dv", "b.dv"}));
  EXPECT_TRUE(window.runs.empty());
  EXPECT_TRUE(queue.Busy());
  window.DeliverScheduled(queue);
  EXPECT_EQ(window.runs, (std::vector<std::vector<std::string>>{{"a.dv", "b.dv"}}));
  EXPECT_FALSE(queue.Busy());
}

TEST(RunQueue, DropsDuringARunEachRunAfterIt) {
  ScriptedWindow window;
  ui::RunQueue queue(window);
  bool nested = false;
  window.during_run = [&](std::size_t run) {
    if (run == 1) {
      ASSERT_TRUE(queue.Drop({"late1.dv"}));
      ASSERT_TRUE(queue.Drop({"late2.dv"}));
      // A scheduled run delivered while this one goes on (a nested message loop) waits.
      queue.RunNext();
    }
    nested |= window.runs.size() != run;
  };
  queue.Drop({"first.dv"});
  window.DeliverScheduled(queue);
  EXPECT_FALSE(nested);
  EXPECT_EQ(window.runs,
            (std::vector<std::vector<std::string>>{{"first.dv"}, {"late1.dv"}, {"late2.dv"}}));
  EXPECT_TRUE(window.events.empty());
}

// A close during a run saves the options at once and refuses further drops; the drops taken
// before it are all checked, and the options are saved once more before the window closes.
TEST(RunQueue, CloseDuringARunChecksEveryDropTakenThenSavesAgainAndCloses) {
  ScriptedWindow window;
  ui::RunQueue queue(window);
  window.during_run = [&](std::size_t run) {
    if (run != 1) {
      EXPECT_FALSE(queue.RequestClose());  // still closing: no second save at a request
      return;
    }
    ASSERT_TRUE(queue.Drop({"waiting.dv"}));
    EXPECT_FALSE(queue.RequestClose());  // the run goes on with the window shown
    EXPECT_EQ(window.events, std::vector<std::string>{"save"});
    EXPECT_FALSE(queue.RequestClose());  // saved once only
    EXPECT_FALSE(queue.Drop({"after-close.dv"}));
  };
  queue.Drop({"a.dv"});
  window.DeliverScheduled(queue);
  EXPECT_EQ(window.runs, (std::vector<std::vector<std::string>>{{"a.dv"}, {"waiting.dv"}}));
  EXPECT_EQ(window.events, (std::vector<std::string>{"save", "save", "close"}));
  EXPECT_FALSE(queue.Busy());
}

TEST(RunQueue, CloseWhenIdleClosesAtOnce) {
  ScriptedWindow window;
  ui::RunQueue queue(window);
  queue.Drop({"a.dv"});
  window.DeliverScheduled(queue);
  EXPECT_TRUE(queue.RequestClose());
  EXPECT_EQ(window.events, std::vector<std::string>{"save"});
  EXPECT_FALSE(queue.Drop({"b.dv"}));
  window.DeliverScheduled(queue);
  EXPECT_EQ(window.runs.size(), 1u);
}

// A drop taken just before the close whose run has not begun yet is checked all the same.
TEST(RunQueue, CloseBeforeATakenDropRanChecksItThenCloses) {
  ScriptedWindow window;
  ui::RunQueue queue(window);
  queue.Drop({"a.dv"});  // scheduled, not yet delivered
  EXPECT_FALSE(queue.RequestClose());
  EXPECT_EQ(window.events, std::vector<std::string>{"save"});
  window.DeliverScheduled(queue);
  EXPECT_EQ(window.runs, (std::vector<std::vector<std::string>>{{"a.dv"}}));
  EXPECT_EQ(window.events, (std::vector<std::string>{"save", "save", "close"}));
}

// A run that ends by an error leaves the queue ready for the next drop.
TEST(RunQueue, RunThatThrowsLeavesTheQueueUsable) {
  ScriptedWindow window;
  ui::RunQueue queue(window);
  window.during_run = [](std::size_t run) {
    if (run == 1) throw std::runtime_error("report failed");
  };
  queue.Drop({"a.dv"});
  EXPECT_THROW(window.DeliverScheduled(queue), std::runtime_error);
  EXPECT_FALSE(queue.Running());
  queue.Drop({"b.dv"});
  window.DeliverScheduled(queue);
  EXPECT_EQ(window.runs.size(), 2u);
}

// A run that ends by an error after a close was asked for: the drops that wait are still
// checked and the window still closes after them.
TEST(RunQueue, RunThatThrowsDuringTheCloseStillEndsIt) {
  ScriptedWindow window;
  ui::RunQueue queue(window);
  window.during_run = [&](std::size_t run) {
    if (run != 1) return;
    queue.Drop({"waiting.dv"});
    queue.RequestClose();
    throw std::runtime_error("report failed");
  };
  queue.Drop({"a.dv"});
  EXPECT_THROW(window.DeliverScheduled(queue), std::runtime_error);
  window.DeliverScheduled(queue);
  EXPECT_EQ(window.runs.size(), 2u);
  EXPECT_EQ(window.events, (std::vector<std::string>{"save", "save", "close"}));
}

}  // namespace
