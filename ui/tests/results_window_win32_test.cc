// The Windows window's results view as a user and a screen reader meet it: after a real drop
// of a damaged and a clean file, the lists of the drop's files and of the damaged frames with
// their texts, the elements' accessible names as the system's accessibility layer gives them,
// going through the frames by keyboard and by a click on the lanes, the picture or the reason
// there is none, the language box changing the view's texts at once, and "Остановить" pressed in
// the middle of a check. Needs a display: runs under wine on Xvfb, or on Windows itself.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <oleacc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "pictures/painter.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "ui/results_actions.h"
#include "ui/tests/support/win32_driving.h"
#include "ui/tests/support/window_probes.h"
#include "ui/win32/MainUnit.h"
#include "ui/win32/results_ids.h"
#include "ui/win32/results_panel.h"

namespace {

using testing_dv::Put;
using testing_dv::Slurp;
using testing_dv::TempDir;
using testing_ui::PostDrop;
using testing_ui::PumpUntil;
using testing_ui::TextOf;

// A list's cells, row by row, as it gives them to a reader.
std::vector<std::vector<std::string>> Cells(HWND list) {
  const int columns = Header_GetItemCount(ListView_GetHeader(list));
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < ListView_GetItemCount(list); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) {
      wchar_t text[1024] = {};
      ListView_GetItemText(list, r, c, text, 1024);
      row.push_back(check::os::Narrow(text));
    }
    rows.push_back(row);
  }
  return rows;
}

int Selected(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

// The name the accessibility layer gives a screen reader for `window`.
std::string AccessibleName(HWND window) {
  IAccessible* accessible = nullptr;
  if (const HRESULT made = ::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                        __uuidof(IAccessible),
                                                        reinterpret_cast<void**>(&accessible));
      FAILED(made)) {
    return "(none: " + std::to_string(made) + ")";
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  std::string found = "(none)";
  const HRESULT got = accessible->get_accName(self, &name);
  if (got == S_OK && name != nullptr) {
    found = check::os::Narrow(std::wstring(name, ::SysStringLen(name)));
  } else {
    found = "(no name: " + std::to_string(got) + ")";
  }
  ::SysFreeString(name);
  accessible->Release();
  return found;
}

// A list's column title, as its header shows it.
std::string ColumnTitle(HWND list, int index) {
  wchar_t text[256] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = text;
  column.cchTextMax = 256;
  ListView_GetColumn(list, index, &column);
  return check::os::Narrow(text);
}

// Chooses `name` in the form's language box, as a user does.
void ChooseLanguage(TForm1& form, const char* name) {
  const HWND box = form.ComboBoxLanguage;
  const LRESULT index = ::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(check::os::Widen(name).c_str()));
  ASSERT_GE(index, 0) << name;
  ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  ::SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(box), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(box));
}

RECT ClientOf(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  return client;
}

// Presses OK in the first dialog the test thread opens while it lives, as a user accepting what
// the dialog offers.
class DialogAccepter {
 public:
  DialogAccepter() : thread_id_(::GetCurrentThreadId()), watcher_([this] { Watch(); }) {}
  ~DialogAccepter() {
    stop_ = true;
    watcher_.join();
  }
  bool accepted() const { return accepted_; }

 private:
  void Watch() {
    while (!stop_ && !accepted_) {
      const std::vector<HWND> dialogs = testing_ui::ShownDialogs(thread_id_);
      if (!dialogs.empty()) {
        ::PostMessageW(dialogs.front(), WM_COMMAND, IDOK, 0);
        accepted_ = true;
      }
      ::Sleep(5);
    }
  }

  DWORD thread_id_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> accepted_{false};
  std::thread watcher_;
};

// A PAL frame's picture, all red.
pictures::Picture RedFrame() {
  pictures::Picture red{.width = 720, .height = 576, .sar_num = 16, .sar_den = 15, .rgb = {}};
  for (int i = 0; i < 720 * 576; ++i) red.rgb.insert(red.rgb.end(), {255, 0, 0});
  return red;
}

class ResultsWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream in(QUORVEL_SAMPLE_DV, std::ios::binary);
    pal_ = {std::istreambuf_iterator<char>(in), {}};
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }

  FormPlaces Places() { return FormPlaces{dir_.path(), dir_.path(), &clock_}; }

  static inline std::string pal_;
  TempDir dir_;
  testing_ui::StepClock clock_;
};

TEST_F(ResultsWindowTest, DropOfADamagedAndACleanFileFillsTheLists) {
  const std::string damaged = Put(dir_.path() + "\\повреждённый.dv", testing_ui::Damaged(pal_));
  const std::string clean = Put(dir_.path() + "\\чистый.dv", pal_);
  TForm1 form(Places());
  ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
  EXPECT_EQ(ClientOf(form.Handle()).bottom, ui::kForm1.height);
  EXPECT_EQ(::GetWindowLongPtrW(form.Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_EQ(form.ResultsView(), nullptr);
  ASSERT_TRUE(PostDrop(form.Handle(), {damaged, clean}));
  ASSERT_TRUE(PumpUntil([&] { return !form.LogFileName().empty() && !form.Busy(); }));

  // The window grew below the form's elements, which kept their places, and can be resized.
  ResultsPanel* view = form.ResultsView();
  ASSERT_NE(view, nullptr);
  EXPECT_GT(ClientOf(form.Handle()).bottom, ui::kForm1.height + 300);
  EXPECT_NE(::GetWindowLongPtrW(form.Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
  RECT bar{};
  ::GetWindowRect(form.ProgressBar1, &bar);
  ::MapWindowPoints(HWND_DESKTOP, form.Handle(), reinterpret_cast<POINT*>(&bar), 2);
  EXPECT_EQ(bar.left, ui::kProgressBar1.left);
  EXPECT_EQ(bar.top, ui::kProgressBar1.top);
  MINMAXINFO limits{};
  ::SendMessageW(form.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_GT(limits.ptMinTrackSize.y, ui::kForm1.height + 300);

  const auto rows = Cells(view->FilesList());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0].rfind("Проверка 1 — 2 файла, отчёт ", 0), 0u) << rows[0][0];
  EXPECT_EQ(rows[1], (std::vector<std::string>{damaged, "2 повреждённых кадра", "4", "2", "0,03 %",
                                               "DV25 625/50", "0:00:00"}));
  EXPECT_EQ(rows[2][0], clean);
  EXPECT_EQ(rows[2][1], "без ошибок");
  EXPECT_EQ(Selected(view->FilesList()), 1);
  // The keys go through the files, never stopping on a drop's heading.
  const auto key = [&](WPARAM which) {
    ::SendMessageW(view->FilesList(), WM_KEYDOWN, which, 0);
    return Selected(view->FilesList());
  };
  ::SetFocus(view->FilesList());
  EXPECT_EQ(key(VK_DOWN), 2);
  EXPECT_EQ(Cells(view->FramesList()).size(), 0u);
  EXPECT_EQ(key(VK_UP), 1);
  EXPECT_EQ(key(VK_UP), 1);
  EXPECT_EQ(Cells(view->FramesList()).size(), 2u);
  // The tool tip of a file's row: its whole name, which the column may cut, and its verdict.
  wchar_t tip[1024] = {};
  NMLVGETINFOTIPW asked{};
  asked.hdr = {view->FilesList(), kFilesListId, LVN_GETINFOTIPW};
  asked.pszText = tip;
  asked.cchTextMax = 1024;
  asked.iItem = 1;
  ::SendMessageW(view->Handle(), WM_NOTIFY, kFilesListId, reinterpret_cast<LPARAM>(&asked));
  EXPECT_EQ(check::os::Narrow(tip), damaged + "\n2 повреждённых кадра");
  const auto frames = Cells(view->FramesList());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0],
            (std::vector<std::string>{"1", "00:00:00:01", "10:20:30:05", "1 из 1620", "0Ah"}));
  EXPECT_EQ(frames[1][0], "3");
  EXPECT_FALSE(::IsWindowEnabled(view->StopButton()));

  // The names a screen reader says, in the Qt window's words.
  const struct {
    HWND element;
    const char* name;
  } named[] = {
      {view->FilesList(), "Файлы проверок"},
      {view->FramesList(), "Повреждённые кадры"},
      {view->Lanes().Handle(), "Повреждения по времени"},
      {view->Picture().Handle(), "Изображение кадра"},
      {view->MarkedBox(), "Отметить повреждённые блоки"},
      {view->StopButton(), "Остановить"},
      {::GetDlgItem(view->Handle(), kOpenReportId), "Открыть отчёт"},
      {::GetDlgItem(view->Handle(), kOpenFolderId), "Открыть папку"},
      {::GetDlgItem(view->Handle(), kSaveReportId), "Сохранить отчёт…"},
  };
  for (const auto& n : named) EXPECT_EQ(AccessibleName(n.element), n.name);

  // The first damaged frame is chosen, and its picture, or the painter's reason there is none,
  // comes without the window waiting for it.
  EXPECT_EQ(Selected(view->FramesList()), 0);
  ASSERT_TRUE(
      PumpUntil([&] { return view->Picture().HasPicture() || !view->Picture().Text().empty(); }));
  std::string why;
  if (pictures::MakePainter(&why) == nullptr) {
    EXPECT_EQ(view->Picture().Text(), why);
  }

  // Down to the next frame, as a user goes through them; Enter stays with the list.
  ::SetFocus(view->FramesList());
  ::SendMessageW(view->FramesList(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(Selected(view->FramesList()), 1);
  MSG enter{view->FramesList(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_NE(::SendMessageW(view->FramesList(), WM_GETDLGCODE, VK_RETURN,
                           reinterpret_cast<LPARAM>(&enter)) &
                DLGC_WANTALLKEYS,
            0);
  // A click at the lanes' start chooses the damaged frame nearest to it, the first.
  ::SendMessageW(view->Lanes().Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 20));
  EXPECT_EQ(Selected(view->FramesList()), 0);
  EXPECT_EQ(::GetFocus(), view->FramesList());

  // A picture drawn, as the pictures' thread hands one over (the Windows build draws none):
  // Enter shows it large in a window of its own, its shape kept, inside the screen; Esc closes
  // it.
  for (std::uint64_t request = 1; request <= 8; ++request) {
    auto drawn = std::make_unique<ui::FramePictureResult>();
    drawn->request = request;
    drawn->picture = RedFrame();
    if (::PostMessageW(view->Handle(), ResultsPanel::kPictureMessage, 0,
                       reinterpret_cast<LPARAM>(drawn.get()))) {
      drawn.release();
    }
  }
  ASSERT_TRUE(PumpUntil([&] { return view->Picture().HasPicture(); }));
  EXPECT_EQ(view->LargePicture(), nullptr);
  ::SendMessageW(view->FramesList(), WM_KEYDOWN, VK_RETURN, 0);
  const HWND large = view->LargePicture();
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(TextOf(large), "Кадр 1");
  // Its caption follows the language box while it is open.
  ChooseLanguage(form, "English");
  EXPECT_EQ(TextOf(large), "Frame 1");
  ChooseLanguage(form, "Русский");
  EXPECT_EQ(TextOf(large), "Кадр 1");
  const RECT shown = ClientOf(large);
  EXPECT_NEAR(static_cast<double>(shown.right) / shown.bottom, 768.0 / 576, 0.01);
  RECT place{};
  ::GetWindowRect(large, &place);
  EXPECT_LE(place.bottom - place.top, ::GetSystemMetrics(SM_CYSCREEN));
  ::SendMessageW(large, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(view->LargePicture(), nullptr);

  if (const char* seconds = std::getenv("QUORVEL_RESULTS_SHOW")) {
    // Kept on the screen for a screenshot.
    const auto end = ::GetTickCount64() + std::strtoul(seconds, nullptr, 10) * 1000;
    PumpUntil([&] { return ::GetTickCount64() > end; });
  }
}

// The language box changes the view's texts at once: its buttons' words and names, the lists'
// titles and cells, the lanes' name and the picture's words; and back.
TEST_F(ResultsWindowTest, LanguageBoxChangesTheViewsTextsAtOnce) {
  const std::string damaged = Put(dir_.path() + "\\повреждённый.dv", testing_ui::Damaged(pal_));
  const std::string clean = Put(dir_.path() + "\\чистый.dv", pal_);
  TForm1 form(Places());
  ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
  ASSERT_TRUE(PostDrop(form.Handle(), {damaged, clean}));
  ASSERT_TRUE(PumpUntil([&] { return !form.LogFileName().empty() && !form.Busy(); }));
  ResultsPanel* view = form.ResultsView();
  ASSERT_NE(view, nullptr);
  const HWND open_report = ::GetDlgItem(view->Handle(), kOpenReportId);
  const auto russian = Cells(view->FilesList());
  const auto russian_frames = Cells(view->FramesList());
  ASSERT_EQ(russian.size(), 3u);
  RECT russian_place{};
  ::GetWindowRect(view->StopButton(), &russian_place);

  // A clean file chosen: the picture says it has no damaged frames.
  ::SetFocus(view->FilesList());
  ::SendMessageW(view->FilesList(), WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_EQ(view->Picture().Text(), "Повреждённых кадров нет");

  ChooseLanguage(form, "English");
  EXPECT_EQ(TextOf(open_report), "Open the report");
  EXPECT_EQ(AccessibleName(view->StopButton()), "Stop");
  EXPECT_EQ(AccessibleName(view->FilesList()), "Files of the checks");
  EXPECT_EQ(AccessibleName(view->Lanes().Handle()), "Damage over time");
  EXPECT_EQ(TextOf(view->MarkedBox()), "Mark the damaged blocks");
  EXPECT_EQ(ColumnTitle(view->FilesList(), 1), "Verdict");
  EXPECT_EQ(ColumnTitle(view->FramesList(), 2), "Timecode");
  EXPECT_EQ(view->Picture().Text(), "No damaged frames");
  const auto english = Cells(view->FilesList());
  ASSERT_EQ(english.size(), 3u);
  EXPECT_EQ(english[0][0].rfind("Check 1 — 2 files, report ", 0), 0u) << english[0][0];
  EXPECT_EQ(english[1][1], "2 damaged frames");
  EXPECT_EQ(english[1][4], "0.03 %");
  EXPECT_EQ(english[2][1], "no errors");
  // The buttons sized to their new words: the stop button, at the right edge, moved.
  RECT english_place{};
  ::GetWindowRect(view->StopButton(), &english_place);
  EXPECT_NE(english_place.left, russian_place.left);
  ::SendMessageW(view->FilesList(), WM_KEYDOWN, VK_UP, 0);
  ASSERT_EQ(Cells(view->FramesList()).size(), 2u);
  EXPECT_EQ(Cells(view->FramesList())[0][3], "1 of 1620");
  ::SendMessageW(view->FilesList(), WM_KEYDOWN, VK_DOWN, 0);

  ChooseLanguage(form, "Русский");
  EXPECT_EQ(TextOf(open_report), "Открыть отчёт");
  EXPECT_EQ(ColumnTitle(view->FilesList(), 1), "Итог");
  EXPECT_EQ(view->Picture().Text(), "Повреждённых кадров нет");
  EXPECT_EQ(AccessibleName(view->Lanes().Handle()), "Повреждения по времени");
  ::SendMessageW(view->FilesList(), WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(Cells(view->FilesList()), russian);
  EXPECT_EQ(Cells(view->FramesList()), russian_frames);
}

// "Сохранить отчёт…" offers the log's name with ".html" in the save dialog, and the name accepted
// gets the drop's damage map.
TEST_F(ResultsWindowTest, SaveReportWritesTheDropsMapUnderTheNameAccepted) {
  const std::string damaged = Put(dir_.path() + "\\повреждённый.dv", testing_ui::Damaged(pal_));
  TForm1 form(Places());
  ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
  ASSERT_TRUE(PostDrop(form.Handle(), {damaged}));
  ASSERT_TRUE(PumpUntil([&] { return !form.LogFileName().empty() && !form.Busy(); }));
  const ui::DropResult& drop = form.DropResults().drops()[0];
  const std::string report = ui::SuggestedReportName(drop);
  ASSERT_FALSE(std::filesystem::exists(testing_dv::Native(report)));
  const HWND save = ::GetDlgItem(form.ResultsView()->Handle(), kSaveReportId);
  ASSERT_TRUE(::IsWindowEnabled(save));
  {
    DialogAccepter accepter;
    ::SendMessageW(save, BM_CLICK, 0, 0);
    EXPECT_TRUE(accepter.accepted());
  }
  EXPECT_EQ(Slurp(report), drop.map_page);
}

// A picture fills its control as far as its shape lets it, its pixels' shape applied: a PAL
// frame of 720×576 at 16:15 is 768 wide to 576 high, in the middle of a wider room.
TEST_F(ResultsWindowTest, PictureDrawnAtItsPixelsShape) {
  TForm1 form(Places());
  ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
  PictureControl picture(form.Handle(), WS_VISIBLE, "Изображение кадра");
  ::SetWindowPos(picture.Handle(), HWND_TOP, 0, 0, 400, 150, SWP_NOACTIVATE);
  picture.ShowPicture(RedFrame());
  EXPECT_EQ(picture.ShownSize().cx, 768);
  EXPECT_EQ(picture.ShownSize().cy, 576);
  ::UpdateWindow(picture.Handle());
  // 150 high: 200 wide, from 100 to 300.
  const HDC dc = ::GetDC(picture.Handle());
  const COLORREF middle = ::GetPixel(dc, 200, 75);
  const COLORREF inside = ::GetPixel(dc, 105, 75);
  const COLORREF outside = ::GetPixel(dc, 94, 75);
  ::ReleaseDC(picture.Handle(), dc);
  EXPECT_EQ(middle, RGB(255, 0, 0));
  EXPECT_EQ(inside, RGB(255, 0, 0));
  EXPECT_EQ(outside, ::GetSysColor(COLOR_BTNFACE));
  picture.ShowText("нет изображения");
  EXPECT_FALSE(picture.HasPicture());
  EXPECT_EQ(picture.ShownSize().cx, 0);
}

// "Остановить" clicked while a file is read ends the check after the frame in hand: the log's
// last line says where, and the drop's heading and the file's verdict say it was stopped.
TEST_F(ResultsWindowTest, StopPressedMidCheck) {
  std::string long_clip;
  for (int i = 0; i < 400; ++i) long_clip += pal_;
  const std::string clip = Put(dir_.path() + "\\long.dv", long_clip);
  const std::string clean = Put(dir_.path() + "\\clean.dv", pal_);
  testing_ui::Probe<TForm1> form(Places());
  ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
  ASSERT_TRUE(PostDrop(form.Handle(), {clean}));
  ASSERT_TRUE(PumpUntil([&] { return !form.LogFileName().empty() && !form.Busy(); }));
  ResultsPanel* view = form.ResultsView();
  ASSERT_NE(view, nullptr);
  bool enabled_during_check = false;
  int calls = 0;  // of this run; the probe counts the first one's too
  form.on_window = [&](int) {
    // A slow disk: the click, posted as a user's is, comes mid-check.
    ::Sleep(1);
    if (++calls == 2) {
      enabled_during_check = ::IsWindowEnabled(view->StopButton());
      ::PostMessageW(view->StopButton(), BM_CLICK, 0, 0);
    }
  };
  ASSERT_TRUE(PostDrop(form.Handle(), {clip, clean}));
  ASSERT_TRUE(PumpUntil([&] { return form.DropResults().drops().size() == 2 && !form.Busy(); }));
  EXPECT_TRUE(enabled_during_check);
  const std::string log = Slurp(form.LogFileName());
  const std::string last = log.substr(std::min(log.rfind(testing_ui::Report("Файл ")), log.size()));
  EXPECT_EQ(last.rfind(testing_ui::Report("Файл " + clip + " - проверка прервана: прочитано "), 0),
            0u)
      << last;
  const auto rows = Cells(view->FilesList());
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].rfind("Проверка 2 — остановлена — 1 файл", 0), 0u) << rows[0][0];
  EXPECT_EQ(rows[1][1], "проверка прервана");
  EXPECT_FALSE(::IsWindowEnabled(view->StopButton()));
}

}  // namespace
