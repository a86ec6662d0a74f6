// The Windows window as the shell and a user drive it: drops delivered as WM_DROPFILES with a
// real drop handle (a DROPFILES block in global memory, as the shell makes it), the labels
// and the bar it shows, drops and closes during a run, the options it keeps, and the error
// boxes. Needs a display: runs under wine on Xvfb, or on Windows itself.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <thread>

#include "check/report/report_lines.h"
#include "platform/os/wide.h"
#include "platform/text/utf16.h"
#include "settings/settings.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "ui/tests/support/win32_driving.h"
#include "ui/tests/support/window_probes.h"
#include "ui/win32/MainUnit.h"

namespace {

using testing_dv::Native;
using testing_dv::Put;
using testing_dv::Slurp;
using testing_dv::TempDir;
using namespace testing_ui;
using ProbeForm = Probe<TForm1>;

// Where a child lies in its window's client area.
RECT PlaceOf(HWND child) {
  RECT place{};
  ::GetWindowRect(child, &place);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

HFONT FontOf(HWND window) {
  return reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
}

// The size of an element's text in `font`.
SIZE TextExtent(HWND element, HFONT font) {
  const std::wstring text = check::os::Widen(TextOf(element));
  const HDC dc = ::GetDC(element);
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(element, dc);
  return size;
}

bool Ticked(HWND box) { return ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void PostDrop(const TForm1& form, const std::vector<std::string>& paths) {
  ASSERT_TRUE(testing_ui::PostDrop(form.Handle(), paths));
}

// Dismisses every message box the test thread opens while it lives, noting what each showed.
class BoxCatcher {
 public:
  struct Seen {
    std::string caption;
    std::string text;
  };
  BoxCatcher() : thread_id_(::GetCurrentThreadId()), watcher_([this] { Watch(); }) {}
  ~BoxCatcher() {
    stop_ = true;
    watcher_.join();
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void Watch() {
    while (!stop_) {
      for (const HWND box : ShownDialogs(thread_id_)) {
        wchar_t text[1024] = {};
        ::GetDlgItemTextW(box, 0xFFFF, text, 1024);  // the box's message
        {
          std::lock_guard lock(mutex_);
          seen_.push_back({TextOf(box), check::os::Narrow(text)});
        }
        ::SendMessageW(box, WM_COMMAND, IDOK, 0);
      }
      ::Sleep(5);
    }
  }

  DWORD thread_id_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::thread watcher_;
};

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream in(QUORVEL_SAMPLE_DV, std::ios::binary);
    pal_ = {std::istreambuf_iterator<char>(in), {}};
  }

  void SetUp() override {
    ASSERT_EQ(pal_.size(), 4 * testing_ui::kFrameSize);
    // Names outside the ANSI code page, which only the wide calls deliver.
    clean_ = dir_.path() + "\\чистый 漢.dv";
    damaged_ = dir_.path() + "\\повреждённый.dv";
    Put(clean_, pal_);
    Put(damaged_, testing_ui::Damaged(pal_));
  }

  FormPlaces Places() { return FormPlaces{dir_.path(), dir_.path(), &clock_}; }
  std::string SettingsText() { return Slurp(settings::SettingsPath(dir_.path())); }

  static inline std::string pal_;
  TempDir dir_;
  StepClock clock_;
  std::string clean_;
  std::string damaged_;
};

TEST_F(MainWindowTest, DropOfSeveralFilesGivesTheLogAndTheLabels) {
  TForm1 form(Places());
  ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
  EXPECT_EQ(TextOf(form.LabelFrameNum), "");
  EXPECT_FALSE(::IsWindowVisible(form.ProgressBar1));
  // A folder with nothing to check is said to be so, never called clean.
  const std::string folder = dir_.path() + "\\пустая";
  ASSERT_TRUE(::CreateDirectoryW(check::os::Widen(folder).c_str(), nullptr));
  PostDrop(form, {clean_, damaged_, folder});
  ASSERT_TRUE(PumpUntil([&] { return !form.LogFileName().empty() && !form.Busy(); }));

  EXPECT_EQ(
      Slurp(form.LogFileName()),
      Report("Файл " + dir_.path() + "\\повреждённый.dv\r\n" + DamagedLine(1) + DamagedLine(3) +
             "Папка " + folder + " - нет файлов для проверки\r\n" + kCleanDamagedAndFolderSummary));
  EXPECT_EQ(TextOf(form.LabelFrameNum), "Готово");
  EXPECT_EQ(TextOf(form.LabelCurFile), "");
  EXPECT_FALSE(::IsWindowVisible(form.ProgressBar1));
  EXPECT_EQ(::SendMessageW(form.ProgressBar1, PBM_GETPOS, 0, 0), 100);
}

TEST_F(MainWindowTest, LabelsAndBarWhileAFileIsRead) {
  ProbeForm form(Places());
  ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
  std::vector<std::string> files;
  bool bar_shown = true;
  form.on_window = [&](int) {
    files.push_back(TextOf(form.LabelCurFile));
    bar_shown &= ::IsWindowVisible(form.ProgressBar1) != 0;
  };
  PostDrop(form, {clean_});
  ASSERT_TRUE(PumpUntil([&] { return !form.LogFileName().empty() && !form.Busy(); }));
  // One window per frame; the name as the file system has it, also what the ANSI code page
  // lacks.
  EXPECT_EQ(files, std::vector<std::string>(4, "Обрабатывается файл чистый 漢.dv"));
  EXPECT_TRUE(bar_shown);
}

TEST_F(MainWindowTest, DropDuringARunIsCheckedAfterItsSummary) {
  ProbeForm form(Places());
  std::vector<std::string> logs;
  bool previous_log_complete = true;
  form.on_window = [&](int call) {
    if (logs.empty() || logs.back() != form.LogFileName()) {
      if (!logs.empty())
        previous_log_complete &= Slurp(logs.back()).find(Report("ИТОГО")) != std::string::npos;
      logs.push_back(form.LogFileName());
    }
    if (call == 1) PostDrop(form, {clean_});  // delivered while the run lets messages through
  };
  PostDrop(form, {damaged_, damaged_});
  ASSERT_TRUE(PumpUntil([&] { return logs.size() == 2 && !form.Busy(); }));
  EXPECT_FALSE(form.nested);
  EXPECT_TRUE(previous_log_complete);
  EXPECT_NE(Slurp(logs[0]).find(Report("2 файлов. Из них 2 содержат ошибки")), std::string::npos);
  EXPECT_EQ(Slurp(logs[1]), Report(kCleanFileSummary));
}

// A close during a run: the options are saved at once, the title says that the program is
// closing and the window takes no more drops; the drop that waited behind the run is still
// checked, and the options are saved once more before the window closes after it, so a box
// changed after the close is kept.
TEST_F(MainWindowTest, CloseDuringARunChecksTheWaitingDropThenCloses) {
  ProbeForm form(Places());
  ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
  std::vector<std::string> logs;
  std::string saved_at_close;
  bool takes_drops_after_close = false;
  bool shown_after_close = true;
  bool closing_title = true;
  form.on_window = [&](int call) {
    if (logs.empty() || logs.back() != form.LogFileName()) logs.push_back(form.LogFileName());
    if (call == 1) {
      PostDrop(form, {clean_});  // taken while the run lets messages through
    } else if (call == 2) {
      ::SendMessageW(form.CheckBoxFileSize, BM_SETCHECK, BST_CHECKED, 0);
      ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
      saved_at_close = SettingsText();
      takes_drops_after_close =
          (::GetWindowLongPtrW(form.Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
      // Used from now on, and kept.
      ::SendMessageW(form.CheckBoxIncludeNormal, BM_SETCHECK, BST_CHECKED, 0);
      PostDrop(form, {damaged_});  // refused: the program is closing
    } else if (form.Open()) {
      shown_after_close &= ::IsWindowVisible(form.Handle()) != 0;
      closing_title &= TextOf(form.Handle()) == "DV quorvel " QUORVEL_VERSION " — завершается…";
    }
  };
  PostDrop(form, {damaged_, clean_});
  ASSERT_TRUE(PumpUntil([&] { return !form.Open(); }));
  EXPECT_FALSE(form.Busy());
  EXPECT_EQ(saved_at_close, "[common]\nincludenormal=0\ndetailed=1\nfilesize=1\n");
  EXPECT_EQ(SettingsText(), "[common]\nincludenormal=1\ndetailed=1\nfilesize=1\n");
  EXPECT_FALSE(takes_drops_after_close);
  EXPECT_TRUE(shown_after_close);
  EXPECT_TRUE(closing_title);
  // Two runs: the one the close met and the drop that waited; the late drop never ran.
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(Slurp(logs[0]).find(Report("2 файлов. Из них 1 содержат ошибки")), std::string::npos);
  EXPECT_EQ(Slurp(logs[1]),
            Report("Файл " + clean_ + " - нет ошибок\r\nФайл " + clean_ +
                   ". Длительность - 4 кадров (00:00:00:04)\r\n" + kCleanFileSummary));
}

// The session ends during a run (WM_ENDSESSION, after which the system may end the program at
// any moment): the run stops with its log's last line saying where, before any totals, and no
// box. A session that goes on after all (WM_ENDSESSION without it ending) changes nothing.
TEST_F(MainWindowTest, SessionEndStopsTheRunWithItsLogsLastLine) {
  BoxCatcher boxes;
  ProbeForm form(Places());
  form.on_window = [&](int call) {
    if (call == 1) ::SendMessageW(form.Handle(), WM_ENDSESSION, FALSE, 0);
    if (call == 2) ::SendMessageW(form.Handle(), WM_ENDSESSION, TRUE, 0);
  };
  PostDrop(form, {damaged_, clean_});
  ASSERT_TRUE(PumpUntil([&] { return !form.LogFileName().empty() && !form.Busy(); }));
  const std::string log = Slurp(form.LogFileName());
  const std::string last = Report("Файл " + damaged_ + " - проверка прервана: прочитано ");
  const std::size_t at = log.rfind(last);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_TRUE(log.ends_with(Report(" из 576000 байт\r\n"))) << log;
  EXPECT_LT(std::stoll(log.substr(at + last.size())), 576000) << log;
  EXPECT_EQ(log.find(Report("ИТОГО")), std::string::npos) << log;
  EXPECT_TRUE(boxes.seen().empty());
}

// A name too long for the window is cut in its middle with "…": the label keeps its start and
// the name's end and stays inside the window. The report keeps the whole path.
TEST_F(MainWindowTest, LongNamesAreElidedInTheMiddle) {
  const std::string long_path = dir_.path() + "\\" + testing_ui::kLongName;
  Put(long_path, pal_);
  for (const auto& c : testing_ui::NameCases(clean_, long_path)) {
    ProbeForm form(Places());
    ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
    ::SendMessageW(form.CheckBoxIncludeNormal, BM_SETCHECK, BST_CHECKED, 0);
    const std::string whole = "Обрабатывается файл " + c.path.substr(c.path.rfind('\\') + 1);
    std::string shown;
    RECT place{};
    SIZE text{};
    form.on_window = [&](int) {
      shown = TextOf(form.LabelCurFile);
      place = PlaceOf(form.LabelCurFile);
      text = TextExtent(form.LabelCurFile, FontOf(form.LabelCurFile));
    };
    PostDrop(form, {c.path});
    ASSERT_TRUE(PumpUntil([&] { return !form.LogFileName().empty() && !form.Busy(); }));
    EXPECT_EQ(shown.rfind("Обрабатывается файл ", 0), 0u) << c.what;
    EXPECT_EQ(shown.substr(shown.size() - 12), whole.substr(whole.size() - 12)) << c.what;
    EXPECT_EQ(shown.find("…") != std::string::npos, c.elided) << c.what;
    EXPECT_TRUE(c.elided || shown == whole) << c.what << ": " << shown;
    EXPECT_EQ(place.left, 8) << c.what;
    EXPECT_LE(place.right, 478 - 8) << c.what;
    EXPECT_LE(text.cx, place.right - place.left) << c.what;
    EXPECT_EQ(Slurp(form.LogFileName()),
              Report("Файл " + c.path + " - нет ошибок\r\n" + kCleanFileSummary))
        << c.what;
  }
}

// The boxes and labels are as large as their text needs, at their places and inside the
// window: with the window's own font, and with a larger one given to it later.
TEST_F(MainWindowTest, ElementsSizeToTheirText) {
  TForm1 form(Places());
  const HFONT own = FontOf(form.Handle());
  ASSERT_NE(own, nullptr);
  const HFONT larger = ::CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  for (const HFONT font : {own, larger}) {
    ::SendMessageW(form.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    const struct {
      HWND element;
      POINT place;
      int box;  // the width a check box draws its box and gap in; 0 for a label
    } elements[] = {
        {form.Label1, {8, 8}, 0},
        {form.Label2, {8, 24}, 0},
        {form.Label3, {8, 40}, 0},
        {form.CheckBoxIncludeNormal, {8, 72}, ::GetSystemMetrics(SM_CXMENUCHECK)},
        {form.CheckBoxDetailed, {8, 96}, ::GetSystemMetrics(SM_CXMENUCHECK)},
        {form.CheckBoxFileSize, {8, 120}, ::GetSystemMetrics(SM_CXMENUCHECK)},
    };
    for (const auto& e : elements) {
      const std::string what = TextOf(e.element) + (font == own ? " (own font)" : " (larger)");
      const RECT place = PlaceOf(e.element);
      const SIZE text = TextExtent(e.element, font);
      EXPECT_EQ(place.left, e.place.x) << what;
      EXPECT_EQ(place.top, e.place.y) << what;
      EXPECT_GE(place.right - place.left, e.box + text.cx) << what;
      EXPECT_GE(place.bottom - place.top, text.cy) << what;
      EXPECT_LE(place.right, 478 - 8) << what;
    }
  }
  ::SendMessageW(form.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(own), FALSE);
  ::DeleteObject(larger);
}

// The hint's second line is the shared logic's, from the window's places: a folder of the
// user's is named (the caption keeps its start when cut). Without places of its own the window
// takes the program's, by the rule the command line uses.
TEST_F(MainWindowTest, HintNamesTheLogFolder) {
  FormPlaces places = Places();
  places.user_log_dir = true;
  const TForm1 form(places);
  // Long enough to be cut inside the folder's name: its first characters are shown.
  EXPECT_EQ(TextOf(form.Label2).rfind("В каталоге " + dir_.path().substr(0, 8), 0), 0u)
      << TextOf(form.Label2);
  const TForm1 production;
  EXPECT_EQ(TextOf(production.Label2), ui::LogFolderHint(ProgramFormPlaces()));
}

// The window shows the program's icon, not the system's default one.
TEST_F(MainWindowTest, WindowHasItsOwnIcon) {
  TForm1 form(Places());
  const auto icon = reinterpret_cast<HICON>(::GetClassLongPtrW(form.Handle(), GCLP_HICON));
  const auto small = reinterpret_cast<HICON>(::GetClassLongPtrW(form.Handle(), GCLP_HICONSM));
  const HINSTANCE program = ::GetModuleHandleW(nullptr);
  EXPECT_NE(icon, nullptr);
  EXPECT_EQ(icon, ::LoadImageW(program, L"QUORVEL", IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                               ::GetSystemMetrics(SM_CYICON), LR_SHARED));
  EXPECT_EQ(small, ::LoadImageW(program, L"QUORVEL", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  EXPECT_NE(icon, ::LoadIconW(nullptr, IDI_APPLICATION));
}

TEST_F(MainWindowTest, SettingsLoadedAtCreationAndSavedAtClose) {
  for (const auto& c : KeptOptionsCases("\r\n")) {
    std::filesystem::remove(Native(settings::SettingsPath(dir_.path())));
    if (!c.settings.empty()) Put(settings::SettingsPath(dir_.path()), c.settings);
    TForm1 form(Places());
    EXPECT_EQ(Ticked(form.CheckBoxIncludeNormal), c.include_clean) << c.what;
    EXPECT_EQ(Ticked(form.CheckBoxDetailed), c.detailed) << c.what;
    EXPECT_EQ(Ticked(form.CheckBoxFileSize), c.duration) << c.what;
    // A click on the box, as the user makes it.
    ::SendMessageW(form.CheckBoxDetailed, BM_CLICK, 0, 0);
    ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(form.Open()) << c.what;
    const check::CheckOptions saved = settings::LoadOptions(dir_.path());
    EXPECT_EQ(saved.include_clean, c.include_clean) << c.what;
    EXPECT_EQ(saved.detailed, !c.detailed) << c.what;
    EXPECT_EQ(saved.duration, c.duration) << c.what;
  }
}

TEST_F(MainWindowTest, ErrorsReachTheUserAndTheProgramGoesOn) {
  // A file another program holds without sharing: the open-failure box, and the run goes on.
  {
    const HANDLE held = ::CreateFileW(check::os::Widen(damaged_).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    BoxCatcher boxes;
    TForm1 form(Places());
    PostDrop(form, {damaged_, clean_});
    ASSERT_TRUE(PumpUntil([&] { return !form.LogFileName().empty() && !form.Busy(); }));
    ::CloseHandle(held);
    const auto seen = boxes.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Error");
    EXPECT_EQ(seen[0].text, "Не удалось открыть входной файл");
    EXPECT_EQ(form.Totals().FramesTotal, 4);
    // The log tells why the file was not checked, in the system's words.
    const std::error_code sharing(ERROR_SHARING_VIOLATION, std::system_category());
    EXPECT_EQ(Slurp(form.LogFileName())
                  .find(Report("Файл " + damaged_ + " - не удалось открыть: ") +
                        check::ReasonForReport(sharing) + "\r\n"),
              0u);
  }
  // The report's folder takes no file: the run ends as it begins, before any file is read,
  // and the general handler tells why.
  {
    BoxCatcher boxes;
    const std::string missing = dir_.path() + "\\missing";
    TForm1 form(FormPlaces{dir_.path(), missing, &clock_});
    PostDrop(form, {damaged_});
    ASSERT_TRUE(PumpUntil([&] { return !form.LogFileName().empty() && !form.Busy(); }));
    ASSERT_TRUE(PumpUntil([&] { return !boxes.seen().empty(); }));
    const auto seen = boxes.seen();
    EXPECT_EQ(seen[0].caption, "DV quorvel");
    EXPECT_EQ(seen[0].text.find(missing + ": "), 0u) << seen[0].text;
    EXPECT_EQ(seen[0].text.back(), '.');
    EXPECT_FALSE(::IsWindowVisible(form.ProgressBar1));
    EXPECT_EQ(TextOf(form.LabelCurFile), "");
  }
  // The settings cannot be written at close: told once, and the window closes anyway.
  {
    const std::string blocked = settings::SettingsPath(dir_.path());
    std::filesystem::remove(Native(blocked));
    ASSERT_TRUE(std::filesystem::create_directory(Native(blocked)));
    BoxCatcher boxes;
    TForm1 form(Places());
    ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(form.Open());
    const auto seen = boxes.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Unable to write to " + blocked + ".");
    std::filesystem::remove(Native(blocked));
  }
}

// Memory runs out in the middle of a file: the run ends there as for a failed report, the
// general handler's box says why in words, and the next drop is checked as ever.
TEST_F(MainWindowTest, OutOfMemoryEndsTheRunWithABox) {
  BoxCatcher boxes;
  ProbeForm form(Places());
  ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
  form.on_window = [](int call) {
    if (call == 2) throw std::bad_alloc();
  };
  PostDrop(form, {damaged_, clean_});
  ASSERT_TRUE(PumpUntil([&] { return !form.LogFileName().empty() && !form.Busy(); }));
  ASSERT_TRUE(PumpUntil([&] { return !boxes.seen().empty(); }));
  const auto seen = boxes.seen();
  EXPECT_EQ(seen[0].caption, "DV quorvel");
  EXPECT_EQ(seen[0].text, "Недостаточно памяти.");
  EXPECT_TRUE(::IsWindowVisible(form.ProgressBar1));
  EXPECT_EQ(TextOf(form.LabelCurFile), "Обрабатывается файл повреждённый.dv");
  EXPECT_EQ(form.Totals().FramesTotal, 2);

  form.on_window = nullptr;
  PostDrop(form, {damaged_, clean_});
  ASSERT_TRUE(PumpUntil([&] { return form.Totals().FramesTotal == 8 && !form.Busy(); }));
  EXPECT_EQ(boxes.seen().size(), 1u);
}

}  // namespace
