// The window's logic without a toolkit: what it asks of recording fake widgets at its creation,
// during a run (the repaint and event throttle, on a clock the test moves), at its close, and
// the texts of its error boxes.
#include "ui/form_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

#include "check/report/report_log.h"
#include "platform/os/paths.h"
#include "platform/text/language.h"
#include "settings/settings.h"
#include "tests/frame_builder.h"
#include "tests/support/check_run_fakes.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "ui/tests/support/window_probes.h"

namespace {

using namespace std::chrono_literals;
using testing_dv::Native;
using testing_dv::Slurp;
using testing_dv::TempDir;
using Calls = std::vector<std::string>;

// Notes every call the logic makes, in order, as a line of text.
class FakeWidgets : public ui::FormWidgets {
 public:
  Calls calls;
  bool ticked[3] = {};
  std::function<void()> on_events;  // called as the toolkit handles events

  void ShowCaption(ui::Caption label, std::string_view text) override {
    constexpr const char* kNames[] = {"Label2 ", "LabelCurFile ", "LabelFrameNum "};
    Note(kNames[static_cast<int>(label)], text);
  }
  void ShowBar(bool visible) override { Note(visible ? "bar shown" : "bar hidden"); }
  void SetBarPosition(int percent) override { Note("bar at ", std::to_string(percent)); }
  bool IsTicked(ui::Option box) const override { return ticked[static_cast<int>(box)]; }
  void SetTicked(ui::Option box, bool ticked_now) override {
    ticked[static_cast<int>(box)] = ticked_now;
    Note("tick ", std::to_string(static_cast<int>(box)) + (ticked_now ? " on" : " off"));
  }
  void ShowStopBox(std::string_view caption, std::string_view text) override {
    Note(std::string(caption) + " box: ", text);
  }
  void ProcessEvents() override {
    Note("events");
    if (on_events) on_events();
  }
  void ShowTitle(std::string_view title) override { Note("title ", title); }
  void PostRun() override { Note("run posted"); }
  void DestroyForm() override { Note("destroyed"); }
  std::string OsErrorText(std::error_code code) const override {
    return "OS error " + std::to_string(code.value());
  }

 private:
  void Note(std::string_view what, std::string_view text = {}) {
    calls.push_back(std::string(what).append(text));
  }
};

class FormLogicTest : public ::testing::Test {
 protected:
  FormPlaces Places() { return {dir_.path(), dir_.path(), &clock_}; }
  std::string Path(const std::string& name) const { return dir_.path() + testing_dv::kSep + name; }
  std::string SettingsText() const { return Slurp(settings::SettingsPath(dir_.path())); }
  // A file of `frames` clean frames.
  std::string CleanFile(int frames) {
    const std::string path = Path("clip.dv");
    return testing_dv::Put(path, testing_dv::Frames(frames));
  }
  // What the widgets were asked since the last look.
  Calls Seen() { return std::exchange(widgets_.calls, {}); }

  TempDir dir_;
  testing_ui::StepClock clock_;
  std::chrono::steady_clock::time_point now_{1h};
  FakeWidgets widgets_;
};

TEST_F(FormLogicTest, CreationClearsTheStatusAndTicksTheBoxesAsTheSettingsSay) {
  const auto tick = [](int box, bool on) {
    return "tick " + std::to_string(box) + (on ? " on" : " off");
  };
  for (const auto& c : testing_ui::KeptOptionsCases("\n")) {
    std::filesystem::remove(Native(settings::SettingsPath(dir_.path())));
    if (!c.settings.empty())
      std::ofstream(Native(settings::SettingsPath(dir_.path()))) << c.settings;
    ui::FormLogic logic(widgets_, Places());
    EXPECT_TRUE(widgets_.calls.empty()) << c.what << ": nothing before FormCreate";
    logic.FormCreate();
    EXPECT_EQ(Seen(),
              (Calls{"Label2 " + std::string(ui::kLabel2.text), "LabelCurFile ", "LabelFrameNum ",
                     tick(0, c.include_clean), tick(1, c.detailed), tick(2, c.duration)}))
        << c.what;
  }
}

// The boxes are read at each use, and the close saves them as they are then.
TEST_F(FormLogicTest, OptionsAreTheBoxesAsTheyAreNowAndTheCloseSavesThem) {
  ui::FormLogic logic(widgets_, Places());
  logic.FormCreate();
  widgets_.ticked[0] = true;
  widgets_.ticked[1] = false;
  const check::CheckOptions options = logic.Options();
  EXPECT_TRUE(options.include_clean);
  EXPECT_FALSE(options.detailed);
  EXPECT_FALSE(options.duration);
  Seen();
  EXPECT_TRUE(logic.CloseQuery());
  EXPECT_EQ(SettingsText(), "[common]\nincludenormal=1\ndetailed=0\nfilesize=0\n");
  EXPECT_EQ(Seen(), Calls{});  // the toolkit closes the window itself
}

// The settings file's allformats, which no box shows, is used by the window's checks and kept
// by its close.
TEST_F(FormLogicTest, AllFormatsKeyIsUsedAndKept) {
  std::ofstream(Native(settings::SettingsPath(dir_.path())), std::ios::binary)
      << "[common]\nallformats=1\n";
  ui::FormLogic logic(widgets_, Places());
  logic.FormCreate();
  EXPECT_TRUE(logic.Options().all_formats);
  EXPECT_TRUE(logic.CloseQuery());
  EXPECT_EQ(SettingsText(), "[common]\nallformats=1\nincludenormal=0\ndetailed=1\nfilesize=0\n");
}

// Labels and the bar are repainted at most 40 ms apart and events handled at most 10 ms apart
// while a file is read; what begins or ends a file, and an error box, show at once. The check
// run's steps show in the window's words.
TEST_F(FormLogicTest, DisplayIsThrottledWhileAFileIsRead) {
  ui::FormLogic logic(widgets_, Places(), [this] { return now_; });
  logic.FormCreate();
  Seen();
  const struct {
    const char* what;
    std::chrono::milliseconds at;  // since the file began
    std::function<void()> step;
    Calls shown;
  } steps[] = {
      {"a file begins: shown at once",
       0ms,
       [&] {
         logic.FileBegins("clip.dv");
         logic.FrameReached(-1);
         logic.ShowProgress(true);
       },
       {"LabelCurFile Обрабатывается файл clip.dv", "LabelFrameNum Кадр номер -1", "bar shown"}},
      {"the first window: events, the labels were painted just now",
       0ms,
       [&] {
         logic.SetProgress(10);
         logic.HandlePendingEvents();
       },
       {"events"}},
      {"5 ms on: nothing", 5ms, [&] { logic.HandlePendingEvents(); }, {}},
      {"10 ms on: events again, no repaint yet",
       10ms,
       [&] { logic.HandlePendingEvents(); },
       {"events"}},
      {"40 ms on: the repaint, then events",
       40ms,
       [&] {
         logic.FrameReached(9);
         logic.HandlePendingEvents();
       },
       {"LabelFrameNum Кадр номер 9", "bar at 10", "events"}},
      {"more than 100 percent shows as full; nothing changed is painted again",
       80ms,
       [&] {
         logic.SetProgress(250);
         logic.HandlePendingEvents();
       },
       {"bar at 100", "events"}},
      {"an error box shows the window as it is first",
       81ms,
       [&] {
         logic.SetProgress(-5);
         logic.ShowError(check::InputFault::kNotOpened, "/x/clip.dv",
                         std::make_error_code(std::errc::permission_denied));
       },
       {"bar at 0", "Error box: Не удалось открыть входной файл"}},
      {"a read that failed: the other box",
       81ms,
       [&] {
         logic.ShowError(check::InputFault::kReadFailed, "/x/clip.dv",
                         std::make_error_code(std::errc::io_error));
       },
       {"Error box: Ошибка чтения входного файла"}},
      {"the path ends: shown at once",
       82ms,
       [&] {
         logic.PathEnds();
         logic.ShowProgress(false);
       },
       {"LabelCurFile ", "LabelFrameNum Готово", "bar hidden"}},
  };
  const auto begin = now_;
  for (const auto& s : steps) {
    now_ = begin + s.at;
    s.step();
    EXPECT_EQ(Seen(), s.shown) << s.what;
  }
}

// A drop is checked once the handler that took it has returned: the file is shown as it
// begins, its one window handles events, and the run ends showing "Готово" with the bar full
// and hidden.
TEST_F(FormLogicTest, DropRunsWhenPostedAndEndsShowingDone) {
  ui::FormLogic logic(widgets_, Places(), [this] { return now_; });
  logic.FormCreate();
  Seen();
  EXPECT_FALSE(logic.Drop({}));
  EXPECT_TRUE(logic.Drop({CleanFile(1)}));
  EXPECT_EQ(Seen(), Calls{"run posted"});
  EXPECT_TRUE(logic.Busy());
  logic.RunNext();
  EXPECT_FALSE(logic.Busy());
  EXPECT_EQ(Seen(), (Calls{"LabelCurFile Обрабатывается файл clip.dv", "bar shown", "events",
                           "LabelCurFile ", "LabelFrameNum Готово", "bar at 100", "bar hidden"}));
  EXPECT_NE(Slurp(logic.LogFileName()).find(testing_ui::Report("ИТОГО")), std::string::npos);
}

// A language chosen during a run: the window speaks it at once, the run's log keeps the
// language it began in to its last line, in that language's encoding, and the next run's log
// is in the new one.
TEST_F(FormLogicTest, LanguageChosenDuringARunIsTheNextRunsLog) {
  ui::FormLogic logic(widgets_, Places());
  logic.FormCreate();
  widgets_.ticked[0] = true;  // a line for each clean file, after the choice too
  const std::string first = CleanFile(1);
  const std::string second = testing_dv::Put(Path("other.dv"), testing_dv::Frames(1));
  ASSERT_TRUE(logic.Drop({first, second}));
  bool chosen = false;
  widgets_.on_events = [&] {
    if (!std::exchange(chosen, true)) logic.ChooseLanguage("en");
  };
  logic.RunNext();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(widgets_.calls.back(), "bar hidden");
  EXPECT_NE(std::find(widgets_.calls.begin(), widgets_.calls.end(), "LabelFrameNum Done"),
            widgets_.calls.end());
  const std::string russian = Slurp(logic.LogFileName());
  EXPECT_NE(russian.find(testing_ui::Report("other.dv - нет ошибок")), std::string::npos)
      << russian;
  EXPECT_NE(russian.find(testing_ui::Report("ИТОГО ОБРАБОТАНО:")), std::string::npos);
  EXPECT_EQ(russian.find("File"), std::string::npos);

  widgets_.on_events = nullptr;
  ASSERT_TRUE(logic.Drop({second}));
  logic.RunNext();
  const std::string english = Slurp(logic.LogFileName());
  EXPECT_NE(english.find("other.dv - no errors"), std::string::npos) << english;
  EXPECT_NE(english.find("TOTAL PROCESSED:"), std::string::npos);
  check::SetLanguage(check::kRussian);
}

// Files named on the command line are the first drop: checked at once, in order, each as a drop
// names it, a relative one made absolute.
TEST_F(FormLogicTest, CommandLineFilesAreTheFirstDrop) {
  const std::string first = Path("first.dv");
  std::filesystem::copy_file(Native(CleanFile(1)), Native(first));
  const std::string second = CleanFile(2);
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(Native(dir_.path()));
  const std::string absolute_first = check::os::AbsolutePath("first.dv");
  ui::FormLogic logic(widgets_, Places());
  logic.FormCreate();
  widgets_.ticked[0] = true;  // clean files listed
  Seen();
  const bool taken = logic.DropPaths({"first.dv", second});
  std::filesystem::current_path(was);
  ASSERT_TRUE(taken);
  EXPECT_EQ(Seen(), Calls{"run posted"});
  logic.RunNext();
  const std::string log = Slurp(logic.LogFileName());
  const auto first_at = log.find(testing_ui::Report("Файл " + absolute_first + " - нет ошибок"));
  const auto second_at = log.find(testing_ui::Report("Файл " + second + " - нет ошибок"));
  EXPECT_NE(first_at, std::string::npos) << log;
  EXPECT_NE(second_at, std::string::npos) << log;
  EXPECT_LT(first_at, second_at);
  EXPECT_FALSE(logic.DropPaths({})) << "no files named: no drop";
}

// The hint's second line says where the logs go: the form's own text beside the program, the
// folder's name when it is the user's; a folder of the user's is made by the first run.
TEST_F(FormLogicTest, HintNamesAUserLogFolderWhichTheFirstRunMakes) {
  const std::string user_dir = Path("Documents") + testing_dv::kSep + "DV quorvel";
  const struct {
    const char* what;
    FormPlaces places;
    std::string hint;
  } cases[] = {
      {"beside the program", Places(), ui::kLabel2.text},
      {"a folder of the user's, missing yet", FormPlaces{dir_.path(), user_dir, &clock_, true},
       "В каталоге " + user_dir + " будет файл quorvel-<дата-время>.log"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::LogFolderHint(c.places), c.hint) << c.what;
    Seen();
    ui::FormLogic logic(widgets_, c.places);
    logic.FormCreate();
    EXPECT_EQ(Seen().front(), "Label2 " + c.hint) << c.what;
    ASSERT_TRUE(logic.Drop({CleanFile(4)})) << c.what;
    logic.RunNext();
    EXPECT_EQ(std::filesystem::path(Native(logic.LogFileName())).parent_path(),
              std::filesystem::path(Native(c.places.log_dir)))
        << c.what;
    EXPECT_NE(Slurp(logic.LogFileName()).find(testing_ui::Report("ИТОГО")), std::string::npos)
        << c.what;
  }
}

// A close during a run saves the options at once and says so in the title; the window closes
// after the run, saving the options again.
TEST_F(FormLogicTest, CloseDuringARunClosesAfterIt) {
  ui::FormLogic logic(widgets_, Places());
  logic.FormCreate();
  ASSERT_TRUE(logic.Drop({CleanFile(1)}));
  bool asked = false;
  widgets_.on_events = [&] {
    if (std::exchange(asked, true)) return;
    EXPECT_FALSE(logic.CloseQuery());
    EXPECT_EQ(widgets_.calls.back(), "title " + std::string(kFormTitle) + kClosingWords);
    EXPECT_EQ(SettingsText(), "[common]\nincludenormal=0\ndetailed=1\nfilesize=0\n");
    widgets_.ticked[2] = true;  // changed after the close: kept
    EXPECT_FALSE(logic.Drop({CleanFile(1)}));
  };
  logic.RunNext();
  EXPECT_EQ(widgets_.calls.back(), "destroyed");
  EXPECT_EQ(SettingsText(), "[common]\nincludenormal=0\ndetailed=1\nfilesize=1\n");
  EXPECT_TRUE(logic.CloseQuery());  // the close that the toolkit's destruction asks for
}

// The session ends during a run: the run stops there, no error box, its log ending with the
// line that says where; the drop waiting behind it is still checked, in the same second, into
// a log of its own, whole.
TEST_F(FormLogicTest, SessionEndStopsTheRunWithItsLogsLastLine) {
  testing_dv::FixedClock same_second;
  ui::FormLogic logic(widgets_, FormPlaces{dir_.path(), dir_.path(), &same_second});
  logic.FormCreate();
  const std::string file = CleanFile(50);
  ASSERT_TRUE(logic.Drop({file}));
  ASSERT_TRUE(logic.Drop({file}));
  widgets_.on_events = [&] {
    widgets_.on_events = nullptr;
    logic.SessionEnds();
  };
  Seen();
  logic.RunNext();
  const std::string first = logic.LogFileName();
  const std::string log = Slurp(first);
  const std::string line = testing_ui::Report("Файл " + file + " - проверка прервана: прочитано ");
  EXPECT_EQ(log.rfind(line, 0), 0u) << log;
  EXPECT_TRUE(log.ends_with(testing_ui::Report(" из 7200000 байт\r\n"))) << log;
  EXPECT_LT(std::stoll(log.substr(line.size())), 7200000) << log;
  Calls calls = Seen();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) { return call.find(" box: ") != call.npos; }),
            0);
  EXPECT_EQ(calls.back(), "run posted");
  logic.RunNext();
  EXPECT_NE(logic.LogFileName(), first);
  EXPECT_NE(Slurp(logic.LogFileName()).find(testing_ui::Report("ИТОГО")), std::string::npos);
  EXPECT_EQ(Slurp(first), log);
  logic.SessionEnds();  // no run going on: nothing
  EXPECT_EQ(Slurp(first), log);
}

// An error that ends a run reaches the general error box, captioned with the application
// title; the close asked for during the run follows it.
TEST_F(FormLogicTest, ErrorsThatEndARunReachTheGeneralErrorBox) {
  const struct {
    const char* what;
    std::string log_dir;
    std::function<void()> on_events;
    std::string box;  // how the box's text begins
  } cases[] = {
      {"the log's folder takes no file: the folder and the OS's words", Path("missing"), nullptr,
       "DV quorvel box: " + Path("missing") + ": OS error "},
      {"memory runs out: in words of its own", dir_.path(), [] { throw std::bad_alloc(); },
       "DV quorvel box: Недостаточно памяти."},
  };
  for (const auto& c : cases) {
    ui::FormLogic logic(widgets_, FormPlaces{dir_.path(), c.log_dir, &clock_});
    logic.FormCreate();
    ASSERT_TRUE(logic.Drop({CleanFile(2)}));
    widgets_.on_events = c.on_events;
    EXPECT_FALSE(logic.CloseQuery()) << c.what;
    Seen();
    logic.RunNext();
    const Calls calls = Seen();
    ASSERT_GE(calls.size(), 2u) << c.what;
    EXPECT_EQ(calls[calls.size() - 2].rfind(c.box, 0), 0u)
        << c.what << ": " << calls[calls.size() - 2];
    EXPECT_EQ(calls.back(), "destroyed") << c.what;
  }
}

TEST_F(FormLogicTest, SettingsThatCannotBeWrittenAreToldOnceAndTheWindowCloses) {
  std::filesystem::create_directory(Native(settings::SettingsPath(dir_.path())));
  ui::FormLogic logic(widgets_, Places());
  logic.FormCreate();
  ASSERT_TRUE(logic.Drop({CleanFile(1)}));
  Seen();
  EXPECT_FALSE(logic.CloseQuery());
  logic.RunNext();
  const Calls calls = Seen();
  const std::string box =
      "DV quorvel box: Unable to write to " + settings::SettingsPath(dir_.path()) + ".";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), box), 2) << "at the close and after the run";
  EXPECT_EQ(calls.back(), "destroyed");
}

TEST(ApplicationErrorText, GivesTheMessageWithAFullStop) {
  const auto os_text = [](std::error_code code) {
    return "OS error " + std::to_string(code.value());
  };
  const struct {
    const char* what;
    std::function<void()> raise;
    std::string text;
  } cases[] = {
      {"out of memory, in words of its own", [] { throw std::bad_alloc(); },
       "Недостаточно памяти."},
      {"a failed report: the log and the OS's words",
       [] {
         throw check::ReportWriteError(std::error_code(28, std::generic_category()), "/l/q.log");
       },
       "/l/q.log: OS error 28."},
      {"a file error that keeps the OS's reason to itself: its words",
       [] {
         throw settings::WriteError("/s/settings.ini",
                                    std::error_code(13, std::generic_category()));
       },
       "Unable to write to /s/settings.ini."},
      {"any other error: its message", [] { throw std::runtime_error("Unable to write to /s"); },
       "Unable to write to /s."},
      {"a message that ends with a full stop keeps it", [] { throw std::runtime_error("Done."); },
       "Done."},
      {"a last character that sorts before \".\" is kept as it is",
       [] { throw std::runtime_error("Stop!"); }, "Stop!"},
      {"a last character past ASCII sorts after \".\"", [] { throw std::runtime_error("Нет"); },
       "Нет."},
      {"an empty message stays empty", [] { throw std::runtime_error(""); }, ""},
  };
  for (const auto& c : cases) {
    try {
      c.raise();
    } catch (const std::exception& error) {
      EXPECT_EQ(ui::ApplicationErrorText(error, os_text), c.text) << c.what;
    }
  }
}

}  // namespace
