// The results the window keeps of its drops, without a toolkit: what a drop of a damaged, a
// clean, a missing and an empty file leaves, the texts and the lanes drawn from them, a check
// stopped by the user, and the saved report.
#include "ui/results.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/output/export_file.h"
#include "tests/frame_builder.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "ui/form_logic.h"
#include "ui/results_actions.h"
#include "ui/results_view.h"
#include "ui/tests/support/window_probes.h"

namespace {

using testing_dv::Put;
using testing_dv::Slurp;

// Widgets that show nothing but count the results shown, and stop the run when asked to.
class QuietWidgets : public ui::FormWidgets {
 public:
  int results_shown = 0;
  std::function<void()> on_events;

  void ShowCaption(ui::Caption, std::string_view) override {}
  void ShowBar(bool) override {}
  void SetBarPosition(int) override {}
  bool IsTicked(ui::Option) const override { return false; }
  void SetTicked(ui::Option, bool) override {}
  void ShowStopBox(std::string_view, std::string_view) override {}
  void ProcessEvents() override {
    if (on_events) on_events();
  }
  void ShowTitle(std::string_view) override {}
  void PostRun() override {}
  void DestroyForm() override {}
  void ShowResults(const ui::Results&) override { ++results_shown; }
};

class ResultsTest : public ::testing::Test {
 protected:
  ResultsTest() : pal_(Slurp(testing_dv::SamplePath("pal.dv"))) {}
  std::string Path(const std::string& name) const { return dir_.path() + testing_dv::kSep + name; }
  FormPlaces Places() { return {dir_.path(), dir_.path(), &clock_}; }
  // A clock a second later at every look, so that the run handles events at each chance.
  ui::FormLogic::Now Ticking() {
    return [this] { return now_ += std::chrono::seconds(1); };
  }

  testing_dv::TempDir dir_;
  testing_ui::StepClock clock_;
  std::chrono::steady_clock::time_point now_{};
  QuietWidgets widgets_;
  std::string pal_;
};

TEST_F(ResultsTest, DropOfDamagedCleanMissingAndEmptyFiles) {
  const std::string damaged = Put(Path("damaged.dv"), testing_ui::Damaged(pal_));
  const std::string clean = Put(Path("clean.dv"), pal_);
  const std::string empty = Put(Path("empty.dv"), std::string());
  const std::string missing = Path("missing.dv");
  ui::FormLogic logic(widgets_, Places());
  logic.FormCreate();
  ASSERT_TRUE(logic.Drop({damaged, clean, missing, empty}));
  EXPECT_EQ(widgets_.results_shown, 0) << "no view before the first run";
  logic.RunNext();
  EXPECT_GT(widgets_.results_shown, 0);

  const ui::Results& results = logic.DropResults();
  ASSERT_EQ(results.drops().size(), 1u);
  const ui::DropResult& drop = results.drops()[0];
  EXPECT_EQ(drop.state, ui::DropState::kDone);
  EXPECT_EQ(drop.log, logic.LogFileName());
  EXPECT_NE(drop.map_page.find("</html>"), std::string::npos);
  ASSERT_EQ(drop.files.size(), 4u);
  const std::vector<std::string> verdicts = {"2 повреждённых кадра", "без ошибок",
                                             "не прочитан: ", "кадров DV не найдено"};
  for (std::size_t f = 0; f < 4; ++f) {
    EXPECT_TRUE(ui::VerdictText(drop.files[f]).starts_with(verdicts[f]))
        << ui::VerdictText(drop.files[f]);
  }

  const ui::FileResult& file = drop.files[0];
  EXPECT_EQ(file.path, damaged);
  EXPECT_EQ(ui::FileCell(file, ui::FileColumn::kFrames), "4");
  EXPECT_EQ(ui::FileCell(file, ui::FileColumn::kDamaged), "2");
  EXPECT_EQ(ui::FileCell(file, ui::FileColumn::kShare), "0,03 %");  // 2 of 4 × 1620 blocks
  EXPECT_EQ(ui::FileCell(file, ui::FileColumn::kFormats), "DV25 625/50");
  EXPECT_EQ(ui::FileCell(file, ui::FileColumn::kDuration), "0:00:00");
  ASSERT_EQ(file.trace.size(), 4u);
  ASSERT_EQ(file.damaged.size(), 2u);
  for (int d = 0; d < 2; ++d) {
    const ui::DamagedFrame& frame = file.damaged[static_cast<std::size_t>(d)];
    const int number = 1 + 2 * d;
    EXPECT_EQ(frame.number, number);
    EXPECT_EQ(frame.offset, number * std::int64_t{testing_ui::kFrameSize});
    EXPECT_EQ(frame.size, std::int64_t{testing_ui::kFrameSize});
    EXPECT_EQ(ui::FrameCell(frame, ui::FrameColumn::kPosition),
              "00:00:00:0" + std::to_string(number));
    EXPECT_EQ(ui::FrameCell(frame, ui::FrameColumn::kTimecode),
              "10:20:30:0" + std::to_string(number + 4));
    EXPECT_EQ(ui::FrameCell(frame, ui::FrameColumn::kBlocks), "1 из 1620");
    EXPECT_EQ(ui::FrameCell(frame, ui::FrameColumn::kSta), "0Ah");
    EXPECT_GT(file.trace[static_cast<std::size_t>(number)].video, 0);
    EXPECT_EQ(file.trace[static_cast<std::size_t>(number - 1)].video, 0);
  }
  // Block 7 of sequence 0: an even head's.
  EXPECT_GT(file.trace[1].even, 0);
  EXPECT_EQ(file.trace[1].odd, 0);
  EXPECT_EQ(drop.files[1].damaged.size(), 0u);
  EXPECT_EQ(ui::FileCell(drop.files[2], ui::FileColumn::kFrames), "");
}

// A drop taken during a run waits, shown as waiting, under the run's drop; the latest first.
TEST_F(ResultsTest, DropsAreRowsUnderTheirHeadingsTheLatestFirst) {
  const std::string clean = Put(Path("clean.dv"), pal_);
  ui::FormLogic logic(widgets_, Places(), Ticking());
  logic.FormCreate();
  bool dropped = false;
  widgets_.on_events = [&] {
    if (!dropped) dropped = logic.Drop({clean});
  };
  ASSERT_TRUE(logic.Drop({clean, clean}));
  logic.RunNext();
  ASSERT_TRUE(dropped);
  const ui::Results& results = logic.DropResults();
  EXPECT_EQ(ui::TableRows(results), (std::vector<ui::TableRow>{{1, -1}, {0, -1}, {0, 0}, {0, 1}}));
  EXPECT_EQ(ui::DropHeading(results.drops()[1]), "Проверка 2 — ждёт: 1 путь");
  EXPECT_TRUE(ui::DropHeading(results.drops()[0]).starts_with("Проверка 1 — 2 файла, отчёт "));
  logic.RunNext();
  EXPECT_EQ(results.drops()[1].state, ui::DropState::kDone);
}

// "Остановить" ends the check after the frame in hand: the log's last line says where, the
// drop is told as stopped, and a drop waiting is checked after it as ever.
TEST_F(ResultsTest, StopEndsTheCheckAndTheLogSaysWhere) {
  std::string long_clip;
  for (int i = 0; i < 50; ++i) long_clip += pal_;
  const std::string clip = Put(Path("long.dv"), long_clip);
  const std::string clean = Put(Path("clean.dv"), pal_);
  ui::FormLogic logic(widgets_, Places(), Ticking());
  logic.FormCreate();
  EXPECT_FALSE(logic.StopRun()) << "no run goes on";
  ASSERT_TRUE(logic.Drop({clip, clean}));
  ASSERT_TRUE(logic.Drop({clean}));
  int events = 0;
  widgets_.on_events = [&] {
    if (++events == 3) {
      EXPECT_TRUE(logic.StopRun());
    }
  };
  logic.RunNext();
  const ui::Results& results = logic.DropResults();
  const ui::DropResult& stopped = results.drops()[0];
  EXPECT_EQ(stopped.state, ui::DropState::kStopped);
  ASSERT_EQ(stopped.files.size(), 1u) << "the paths after it are left";
  EXPECT_EQ(ui::VerdictText(stopped.files[0]), "проверка прервана");
  EXPECT_GT(stopped.files[0].frames, 0);
  EXPECT_LT(stopped.files[0].frames, 200);
  const std::string log = Slurp(stopped.log);
  using testing_ui::Report;
  const std::string last = log.substr(log.rfind(Report("Файл ")));
  EXPECT_TRUE(last.starts_with(Report("Файл " + clip + " - проверка прервана: прочитано ")));
  EXPECT_TRUE(last.ends_with(Report(" из " + std::to_string(long_clip.size()) + " байт\r\n")));
  EXPECT_EQ(results.drops()[1].state, ui::DropState::kWaiting);
  widgets_.on_events = nullptr;
  logic.RunNext();
  EXPECT_EQ(results.drops()[1].state, ui::DropState::kDone);
}

ui::FileResult FileOfFrames(const std::vector<std::uint8_t>& video, std::uint8_t jump_at = 255) {
  ui::FileResult file;
  for (std::size_t n = 0; n < video.size(); ++n) {
    ui::FrameTrace trace;
    trace.video = video[n];
    if (n == jump_at) trace.marks = ui::kTcJumpMark;
    file.trace.push_back(trace);
    if (video[n] > 0) file.damaged.push_back({.number = static_cast<std::int64_t>(n)});
  }
  file.frames = static_cast<std::int64_t>(video.size());
  return file;
}

// Each column holds the worst of its frames and its first damaged one; a file shorter than
// the widget spreads its frames over it.
TEST(ResultsLanes, ColumnsHoldTheWorstOfTheirFrames) {
  const ui::FileResult file = FileOfFrames({0, 9, 0, 0, 3, 200, 0, 0}, 2);
  const std::vector<ui::LaneColumn> four = ui::SummarizeLanes(file, 4);
  ASSERT_EQ(four.size(), 4u);
  const std::vector<int> worst = {9, 0, 200, 0};
  const std::vector<int> first = {0, -1, 1, -1};
  for (std::size_t c = 0; c < 4; ++c) {
    EXPECT_EQ(four[c].video, worst[c]) << c;
    EXPECT_EQ(four[c].first_damaged, first[c]) << c;
    EXPECT_TRUE(four[c].any_frame);
  }
  EXPECT_EQ(four[1].marks, ui::kTcJumpMark);
  // Wider than the file: each frame two columns wide.
  const std::vector<ui::LaneColumn> wide = ui::SummarizeLanes(file, 16);
  for (const int c : {10, 11}) EXPECT_EQ(wide[c].video, 200) << c;
  EXPECT_EQ(wide[12].video, 0);
  EXPECT_TRUE(wide[15].any_frame);
  EXPECT_EQ(wide[10].first_damaged, 2);
  EXPECT_EQ(ui::ColumnOfFrame(file, 5, 16), 10);
  EXPECT_EQ(ui::SummarizeLanes(ui::FileResult{}, 0).size(), 1u);
}

TEST(ResultsLanes, AClickSelectsTheNearestDamagedFrame) {
  const ui::FileResult file = FileOfFrames({0, 0, 5, 0, 0, 0, 0, 0, 0, 7});
  struct Case {
    int column;
    int columns;
    int damaged;
  };
  for (const Case c : {Case{0, 10, 0}, Case{5, 10, 0}, Case{6, 10, 1}, Case{9, 10, 1},
                       Case{0, 1, 0}, Case{999, 1000, 1}}) {
    EXPECT_EQ(ui::NearestDamaged(file, c.column, c.columns), c.damaged)
        << c.column << " of " << c.columns;
  }
  EXPECT_EQ(ui::NearestDamaged(FileOfFrames({0, 0}), 1, 2), -1);
}

TEST(ResultsTexts, DamagedFramesAreCountedInRussian) {
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "1 повреждённый кадр"},      {2, "2 повреждённых кадра"},
      {4, "4 повреждённых кадра"},     {5, "5 повреждённых кадров"},
      {11, "11 повреждённых кадров"},  {12, "12 повреждённых кадров"},
      {21, "21 повреждённый кадр"},    {104, "104 повреждённых кадра"},
      {111, "111 повреждённых кадров"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(ui::DamagedFramesText(count), text);
}

// The report is the drop's damage map, written aside and renamed; never over an input of the
// drop or its log, and a name that cannot be written is left as it was.
TEST_F(ResultsTest, SavedReportIsTheDropsMapAndNeverAnInput) {
  const std::string damaged = Put(Path("damaged.dv"), testing_ui::Damaged(pal_));
  ui::FormLogic logic(widgets_, Places());
  logic.FormCreate();
  ASSERT_TRUE(logic.Drop({damaged}));
  logic.RunNext();
  const ui::DropResult& drop = logic.DropResults().drops()[0];
  ASSERT_TRUE(ui::CanSaveReport(drop));
  EXPECT_EQ(ui::ReportFolder(drop), dir_.path());
  EXPECT_TRUE(ui::SuggestedReportName(drop).ends_with(".html"));
  const std::string report = Path("report.html");
  ui::SaveReport(drop, report);
  EXPECT_EQ(Slurp(report), drop.map_page);
  EXPECT_NE(drop.map_page.find("damaged.dv"), std::string::npos);
  EXPECT_THROW(ui::SaveReport(drop, damaged), check::OutputRefused);
  EXPECT_THROW(ui::SaveReport(drop, drop.log), check::OutputRefused);
  EXPECT_THROW(ui::SaveReport(drop, Path("no folder/report.html")), check::ExportWriteError);
  EXPECT_EQ(Slurp(damaged), testing_ui::Damaged(pal_));
  EXPECT_FALSE(ui::CanSaveReport(ui::DropResult{}));
}

// The buttons act on the drop of the file chosen, else on the latest whose check began, never
// on one still waiting; Остановить only while a check goes on.
TEST_F(ResultsTest, ButtonsActOnTheChosenOrTheLatestCheckedDrop) {
  const std::string clean = Put(Path("clean.dv"), pal_);
  ui::FormLogic logic(widgets_, Places(), Ticking());
  logic.FormCreate();
  const ui::Results& results = logic.DropResults();
  EXPECT_EQ(ui::ButtonsDrop(results, -1), nullptr);
  EXPECT_FALSE(ui::EnabledButtons(results, -1).open_report);
  ui::ButtonStates during;
  const ui::DropResult* acted_on_during = nullptr;
  widgets_.on_events = [&] {
    if (results.drops().size() > 1) return;
    ASSERT_TRUE(logic.Drop({clean}));
    during = ui::EnabledButtons(results, -1);
    acted_on_during = ui::ButtonsDrop(results, -1);
  };
  ASSERT_TRUE(logic.Drop({clean}));
  logic.RunNext();
  ASSERT_EQ(results.drops().size(), 2u);
  EXPECT_EQ(acted_on_during, &results.drops()[0]);
  EXPECT_TRUE(during.stop);
  EXPECT_FALSE(during.save_report);
  const ui::ButtonStates after = ui::EnabledButtons(results, -1);
  EXPECT_TRUE(after.open_report && after.open_folder && after.save_report);
  EXPECT_FALSE(after.stop);
  // The waiting drop chosen: nothing to open or save yet.
  EXPECT_EQ(ui::ButtonsDrop(results, 1), &results.drops()[1]);
  const ui::ButtonStates waiting = ui::EnabledButtons(results, 1);
  EXPECT_FALSE(waiting.open_report || waiting.open_folder || waiting.save_report);
  EXPECT_EQ(ui::ButtonsDrop(results, 2), &results.drops()[0]);
}

}  // namespace
