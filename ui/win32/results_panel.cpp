// The Windows results view's window, its elements and their layout, and what choosing a file
// or a frame does; the lists' texts and the buttons' actions are in results_lists.cpp.
#include "ui/win32/results_panel.h"

#include <commctrl.h>

#include <algorithm>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/os/wide.h"
#include "platform/text/language.h"
#include "ui/results_actions.h"
#include "ui/win32/results_ids.h"

using check::Tr;

namespace {

constexpr wchar_t kPanelClass[] = L"QuorvelResults";
constexpr int kMargin = 8;
constexpr int kGap = 6;

std::wstring Wide(std::string_view utf8) { return check::os::Widen(utf8); }

// Each element starts as a 1 by 1 window at the corner; Layout gives it its real place. A failed
// creation throws, so the callers keep the returned handle without testing it for null.
HWND MakeChild(HWND parent, const wchar_t* window_class, DWORD style, int id,
               std::string_view text) {
  // For a child window the menu argument carries the control's id, the number GetDlgItem and
  // WM_COMMAND later know it by.
  const HWND made =
      ::CreateWindowExW(0, window_class, Wide(text).c_str(), WS_CHILD | style, 0, 0, 1, 1, parent,
                        reinterpret_cast<HMENU>(INT_PTR{id}), ::GetModuleHandleW(nullptr), nullptr);
  if (made == nullptr) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "CreateWindowExW");
  }
  return made;
}

HWND MakeButton(HWND parent, int id, const char* text) {
  return MakeChild(parent, L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, id, text);
}

// A report-view list that asks for its texts (a virtual list: a file of any length is listed
// at once), named both by its text and by the label made just before it, as screen readers
// name a control.
HWND MakeList(HWND parent, int id, const char* name) {
  // The label's handle is not returned. Its id, the list's plus 100, is how MakeElements finds it
  // again, so that number must stay free of other elements.
  MakeChild(parent, L"STATIC", WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, id + 100, name);
  // LVS_SINGLESEL is what lets Selected stop at the first selected row it finds. LVS_SHOWSELALWAYS
  // keeps the chosen row marked while the focus is in another element.
  const HWND list = MakeChild(parent, WC_LISTVIEWW,
                              WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_OWNERDATA |
                                  LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                              id, name);
  ListView_SetExtendedListViewStyle(
      list, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  return list;
}

void AddColumn(HWND list, int index, const char* title, bool right) {
  // The column structure takes a non-const pointer, so the text needs a writable string that lives
  // until the message has been handled.
  std::wstring text = Wide(title);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = right ? LVCFMT_RIGHT : LVCFMT_LEFT;
  column.pszText = text.data();
  column.cx = ListView_GetStringWidth(list, text.c_str()) + 24;
  ListView_InsertColumn(list, index, &column);
}

void SetText(HWND window, std::string_view text) { ::SetWindowTextW(window, Wide(text).c_str()); }

void SetColumnTitle(HWND list, int index, const char* title) {
  std::wstring text = Wide(title);
  LVCOLUMNW column{};
  // With only the text in the mask, the column keeps its width and alignment.
  column.mask = LVCF_TEXT;
  column.pszText = text.data();
  ::SendMessageW(list, LVM_SETCOLUMNW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&column));
}

// Enter reaches the frames' list, which opens the picture large, rather than the window's
// dialog handling.
LRESULT CALLBACK WantEnter(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR /*id*/,
                           DWORD_PTR /*data*/) {
  // lparam points to the key message being handled, or is null when the question is a general one;
  // the general one goes to the list's own answer.
  if (message == WM_GETDLGCODE && lparam != 0) {
    const MSG* key = reinterpret_cast<const MSG*>(lparam);
    // Only Enter is claimed. Tab and the other keys get the list's usual answer, so tabbing out of
    // the list still works.
    if (key->message == WM_KEYDOWN && key->wParam == VK_RETURN) return DLGC_WANTALLKEYS;
  }
  return ::DefSubclassProc(window, message, wparam, lparam);
}

SIZE TextSize(HWND window, HFONT font) {
  // One character more than the length, for the terminating null that GetWindowTextW writes; the
  // resize then cuts the string to what was really copied.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  const HDC dc = ::GetDC(window);
  // A fresh device context holds the system's default font, so the text would be measured wrongly
  // without this. The old font goes back before the context is released.
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  return size;
}

// Sizes below one pixel are raised to one, as a narrow panel gives negative widths: 10 pixels of
// room less two margins of 8 is -6. The z-order is left alone because the tab order follows it.
void Place(HWND element, int left, int top, int width, int height) {
  ::SetWindowPos(element, nullptr, left, top, std::max(width, 1), std::max(height, 1),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

ResultsPanel::ResultsPanel(HWND form, HFONT font, ui::FormLogic& logic)
    : logic_(logic), form_(form), font_(font) {
  // A control parent: the dialog handling of the window tabs into its elements.
  Create(kPanelClass, WS_EX_CONTROLPARENT, WS_CHILD | WS_CLIPCHILDREN, {1, 1}, form,
         Tr("Результаты проверок"));
  // The elements come before SetFont, which hands the font to the children existing by then and
  // makes the first full layout.
  MakeElements();
  SetFont(font);
}

ResultsPanel::~ResultsPanel() {
  // The pictures' thread ends first; what it posted and nobody took is freed.
  pictures_.reset();
  MSG message;
  // This has to run between the thread's end and Destroy: nothing more can be posted by then, and
  // destroying the window would drop the waiting messages together with the only pointers to their
  // results.
  while (window_ != nullptr &&
         ::PeekMessageW(&message, window_, kPictureMessage, kPictureMessage, PM_REMOVE)) {
    delete reinterpret_cast<ui::FramePictureResult*>(message.lParam);
  }
  large_.reset();
  // Its elements go with it while the lists they draw from are still here.
  Destroy();
  // Only the bold font is the panel's own. font_ belongs to the caller and must outlive its use
  // here.
  if (bold_ != nullptr) ::DeleteObject(bold_);
}

void ResultsPanel::MakeElements() {
  // The order of creation is the order of the tab stops.
  open_report_ = MakeButton(window_, kOpenReportId, Tr("Открыть отчёт"));
  open_folder_ = MakeButton(window_, kOpenFolderId, Tr("Открыть папку"));
  save_report_ = MakeButton(window_, kSaveReportId, Tr("Сохранить отчёт…"));
  stop_ = MakeButton(window_, kStopId, Tr("Остановить"));
  files_list_ = MakeList(window_, kFilesListId, Tr("Файлы проверок"));
  files_label_ = ::GetDlgItem(window_, kFilesListId + 100);
  for (std::size_t c = 0; c < ui::kFileColumnTitles.size(); ++c) {
    const auto column = static_cast<ui::FileColumn>(c);
    // The name, verdict and formats columns are aligned left, the others right.
    AddColumn(files_list_, static_cast<int>(c), Tr(ui::kFileColumnTitles[c]),
              column != ui::FileColumn::kName && column != ui::FileColumn::kVerdict &&
                  column != ui::FileColumn::kFormats);
  }
  // The control reports an index into the file's damaged frames, which is also the row in the
  // frames' list. That list is made further down, but the callback reads the member only when it
  // runs.
  lanes_ = std::make_unique<LanesControl>(window_, [this](int damaged) {
    ChooseFrame(damaged);
    ::SetFocus(frames_list_);
  });
  frames_list_ = MakeList(window_, kFramesListId, Tr("Повреждённые кадры"));
  frames_label_ = ::GetDlgItem(window_, kFramesListId + 100);
  ::SetWindowSubclass(frames_list_, &WantEnter, 1, 0);
  for (std::size_t c = 0; c < ui::kFrameColumnTitles.size(); ++c) {
    AddColumn(frames_list_, static_cast<int>(c), Tr(ui::kFrameColumnTitles[c]), false);
  }
  picture_ = std::make_unique<PictureControl>(window_, WS_VISIBLE, Tr("Изображение кадра"));
  // Made last on purpose: Layout takes a null marked_ to mean that the elements are not complete,
  // so a new element that Layout places belongs before this one.
  marked_ = MakeChild(window_, L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, kMarkedId,
                      Tr("Отметить повреждённые блоки"));
  ::SendMessageW(marked_, BM_SETCHECK, BST_CHECKED, 0);
}

void ResultsPanel::ShowTexts() {
  // In the Qt window's order: the names, the captions, the lanes, the columns, then the cells.
  SetText(window_, Tr("Результаты проверок"));
  // The names stay in their source form in these tables, and Tr translates them in the loops, at
  // the moment of showing.
  for (const auto& [label, list, name] :
       {std::tuple{files_label_, files_list_, check::Mark("Файлы проверок")},
        std::tuple{frames_label_, frames_list_, check::Mark("Повреждённые кадры")}}) {
    SetText(label, Tr(name));
    SetText(list, Tr(name));
  }
  const std::pair<HWND, const char*> elements[] = {
      {picture_->Handle(), check::Mark("Изображение кадра")},
      {marked_, check::Mark("Отметить повреждённые блоки")},
      {open_report_, check::Mark("Открыть отчёт")},
      {open_folder_, check::Mark("Открыть папку")},
      {save_report_, check::Mark("Сохранить отчёт…")},
      {stop_, check::Mark("Остановить")}};
  for (const auto& [element, text] : elements) SetText(element, Tr(text));
  // The large window is not among the panel's children and may not be open; its caption holds a
  // frame number, so it is built anew rather than looked up.
  if (large_) SetText(large_->Handle(), LargeTitle());
  lanes_->ShowTexts();
  for (std::size_t c = 0; c < ui::kFileColumnTitles.size(); ++c) {
    SetColumnTitle(files_list_, static_cast<int>(c), Tr(ui::kFileColumnTitles[c]));
  }
  for (std::size_t c = 0; c < ui::kFrameColumnTitles.size(); ++c) {
    SetColumnTitle(frames_list_, static_cast<int>(c), Tr(ui::kFrameColumnTitles[c]));
  }
  SizeFrameColumns();
  // The buttons as wide as their new words; the files' columns measured over their new cells.
  Layout();
  // The lists keep no texts of their own: drawn anew, they ask for them again.
  ::InvalidateRect(files_list_, nullptr, FALSE);
  ::InvalidateRect(frames_list_, nullptr, FALSE);
  ShowPictureWords();
}

void ResultsPanel::ShowPictureWords() {
  // Words can stand here for two reasons: the file has no damaged frames, or a picture could not
  // be made. A picture being shown, or an empty text because no file is chosen, needs nothing.
  if (frames_file_ != nullptr && frames_file_->damaged.empty()) {
    picture_->ShowText(Tr("Повреждённых кадров нет"));
  } else if (!picture_->HasPicture() && !picture_->Text().empty()) {
    // The painter's reason there is no picture, asked again to come in the new language.
    AskPicture();
  }
}

void ResultsPanel::SetFont(HFONT font) {
  font_ = font;
  // Null on the first call, from the constructor; later calls replace the bold font made from the
  // previous one.
  if (bold_ != nullptr) ::DeleteObject(bold_);
  LOGFONTW shape{};
  ::GetObjectW(font, sizeof shape, &shape);
  shape.lfWeight = FW_BOLD;
  bold_ = ::CreateFontIndirectW(&shape);
  // The walk covers the panel's direct children only, so the large picture's window is not
  // reached.
  for (HWND child = ::GetWindow(window_, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  SizeFrameColumns();
  Layout();
}

void ResultsPanel::Layout() {
  if (marked_ == nullptr) return;  // sized while it was made, before its elements
  RECT room{};
  ::GetClientRect(window_, &room);
  const int width = room.right - 2 * kMargin;
  // The label's text height is the unit for the rows. A height of 16 gives buttons of max(23, 26)
  // = 26, which puts the files' label at 4 + 26 + 6 = 36 and the files' list at 54.
  const int line = std::max<int>(14, TextSize(files_label_, font_).cy);
  const int button_height = std::max(23, line + 10);
  const auto button_width = [this](HWND button) {
    return static_cast<int>(TextSize(button, font_).cx) + 24;
  };
  int x = kMargin;
  int y = 4;
  for (const HWND button : {open_report_, open_folder_, save_report_}) {
    Place(button, x, y, button_width(button), button_height);
    x += button_width(button) + kGap;
  }
  // Placed from the right edge, independent of the three buttons on the left.
  Place(stop_, room.right - kMargin - button_width(stop_), y, button_width(stop_), button_height);
  y += button_height + kGap;
  Place(files_label_, kMargin, y, width, line);
  y += line + 2;
  const int lanes = LanesControl::Height();
  // What is left for the two lists once the fixed parts below are taken off. With 600 pixels of
  // height, y at 54, a line of 16 and lanes of, say, 60, the fixed parts are 92 and rest is 454:
  // 181 for the files and 273 for the frames, ending 8 above the bottom. Any gap changed below
  // must be changed in this sum too.
  const int rest = room.bottom - y - (4 + lanes + 2 + line + 2 + kMargin);
  // The minimums win over the split: below a rest of 120 the files' list stays at 48.
  const int files_height = std::max(48, rest * 2 / 5);
  const int frames_height = std::max(80, rest - files_height);
  Place(files_list_, kMargin, y, width, files_height);
  y += files_height + 4;
  Place(lanes_->Handle(), kMargin, y, width, lanes);
  y += lanes + 2;
  Place(frames_label_, kMargin, y, width, line);
  y += line + 2;
  // Three fifths for the list, the remainder for the picture. A panel 800 wide has a width of 784:
  // the list takes 470, and the picture starts at 484 and is 308 wide, ending at 792, one margin
  // from the edge.
  const int list_width = width * 3 / 5;
  const int picture_left = kMargin + list_width + kGap;
  const int picture_width = width - list_width - kGap;
  const int box = std::max(17, line + 4);
  Place(frames_list_, kMargin, y, list_width, frames_height);
  // The picture gives up the check box's height and a gap of 4, so the box below it ends level
  // with the bottom of the frames' list.
  Place(picture_->Handle(), picture_left, y, picture_width, frames_height - box - 4);
  Place(marked_, picture_left, y + frames_height - box, picture_width, box);
  SizeFileColumns();
}

// --- Messages ----------------------------------------------------------------------------

LRESULT ResultsPanel::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // Exceptions have to stop here, since they must not travel through the system code that calls a
  // window procedure. The message then counts as handled, with 0.
  try {
    return Dispatch(message, wparam, lparam);
  } catch (const std::exception& error) {
    logic_.ShowException(error);
    return 0;
  }
}

LRESULT ResultsPanel::Dispatch(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NOTIFY:
      return Notify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) Command(LOWORD(wparam));
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      ::SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
      // A system colour brush belongs to the system, so it is not deleted.
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    // Takes back the ownership AskPicture released when it posted the message; the result is freed
    // even if showing it throws.
    case kPictureMessage: {
      const std::unique_ptr<ui::FramePictureResult> result(
          reinterpret_cast<ui::FramePictureResult*>(lparam));
      PictureDrawn(*result);
      return 0;
    }
    default:
      return ::DefWindowProcW(window_, message, wparam, lparam);
  }
}

// --- Choosing ------------------------------------------------------------------------------

namespace {

// Gives -1 when no row is selected, which the callers test for.
int Selected(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

}  // namespace

void ResultsPanel::Show(const ui::Results& results) {
  // Only the address is kept, so the results must outlive the panel's use of them.
  results_ = &results;
  // Read before anything below can change the frames' selection.
  const int frame_row = Selected(frames_list_);
  // The list reports selection changes while the call that makes them is still running, so the
  // flag must be up around the calls themselves.
  updating_ = true;
  rows_ = ui::TableRows(results);
  ListView_SetItemCountEx(files_list_, static_cast<int>(rows_.size()), LVSICF_NOSCROLL);
  ::InvalidateRect(files_list_, nullptr, FALSE);
  // The choice is kept as drop and file, and turned into a row of the new table here; a negative
  // row means it was not found.
  int row = RowOf(chosen_drop_, chosen_file_);
  // None chosen yet: the first file of the latest drop that has one.
  for (int r = 0; r < static_cast<int>(rows_.size()) && row < 0; ++r) {
    if (FileAt(r) != nullptr) row = r;
  }
  if (row != Selected(files_list_)) {
    ListView_SetItemState(files_list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row >= 0) {
      ListView_SetItemState(files_list_, row, LVIS_SELECTED | LVIS_FOCUSED,
                            LVIS_SELECTED | LVIS_FOCUSED);
    }
  }
  updating_ = false;
  SizeFileColumns();
  // Remembered because FileChosen overwrites frames_file_, and the comparison below needs the
  // earlier file.
  const ui::FileResult* shown = frames_file_;
  FileChosen();
  // The same file again (its frames grew during its check): the frame chosen stays.
  if (shown != nullptr && shown == frames_file_ && frame_row >= 0 &&
      frame_row < static_cast<int>(shown->damaged.size()) && frame_row != Selected(frames_list_)) {
    updating_ = true;
    ListView_SetItemState(frames_list_, frame_row, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    updating_ = false;
    lanes_->Choose(frame_row);
  }
  EnableButtons();
}

void ResultsPanel::FileChosen() {
  const int row = SkipHeading(Selected(files_list_));
  const ui::FileResult* file = FileAt(row);
  // On a row without a file the remembered choice stays, so a later Show can still find it.
  if (file != nullptr) {
    chosen_drop_ = rows_[static_cast<std::size_t>(row)].drop;
    chosen_file_ = rows_[static_cast<std::size_t>(row)].file;
  }
  const bool same = file == frames_file_;
  frames_file_ = file;
  updating_ = true;
  // The old row number would point at an unrelated frame of the new file, so the selection is
  // cleared before the count changes.
  if (!same) ListView_SetItemState(frames_list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemCountEx(
      frames_list_, file != nullptr ? static_cast<int>(file->damaged.size()) : 0, LVSICF_NOSCROLL);
  ::InvalidateRect(frames_list_, nullptr, FALSE);
  updating_ = false;
  if (!same) {
    lanes_->Show(file);
    if (file != nullptr && !file->damaged.empty()) {
      // A newly chosen file opens on its first damaged frame, and through ChooseFrame that also
      // asks for its picture.
      ChooseFrame(0);
    } else {
      picture_->ShowText(file != nullptr ? Tr("Повреждённых кадров нет") : "");
    }
  } else {
    // Its frames grew: the lanes summed anew, the frame chosen kept.
    const int chosen = Selected(frames_list_);
    lanes_->Show(file);
    lanes_->Choose(chosen);
  }
  EnableButtons();
}

int ResultsPanel::SkipHeading(int row) {
  if (row < 0 || FileAt(row) != nullptr) return row;
  // A heading is no file to choose: the keys go on past it to the next file that way, and stay
  // on the file chosen where there is none.
  const int chosen = RowOf(chosen_drop_, chosen_file_);
  // The direction comes from where the choice was. With headings at rows 0 and 2 and files at 1
  // and 3, Down from 1 lands on 2 and moves on to 3, and Up from 3 lands on 2 and moves on to 1.
  // Up from 1 lands on 0, finds no file above and returns to 1.
  const int step = chosen > row ? -1 : 1;
  int next = row + step;
  while (next >= 0 && next < static_cast<int>(rows_.size()) && FileAt(next) == nullptr)
    next += step;
  if (FileAt(next) == nullptr) next = chosen;
  // No file that way and none chosen before: the heading stays selected, and FileChosen gets a row
  // without a file.
  if (next < 0) return row;
  updating_ = true;
  ListView_SetItemState(files_list_, next, LVIS_SELECTED | LVIS_FOCUSED,
                        LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(files_list_, next, FALSE);
  updating_ = false;
  return next;
}

void ResultsPanel::ChooseFrame(int row) {
  updating_ = true;
  ListView_SetItemState(frames_list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(frames_list_, row, LVIS_SELECTED | LVIS_FOCUSED,
                        LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(frames_list_, row, FALSE);
  updating_ = false;
  // Called directly because the flag marks the changes above as the panel's own; it also runs when
  // the row was selected already.
  FrameChosen();
}

const ui::DamagedFrame* ResultsPanel::ChosenFrame() const {
  const int row = Selected(frames_list_);
  if (frames_file_ == nullptr || row < 0 || row >= static_cast<int>(frames_file_->damaged.size()))
    return nullptr;
  // Points into the file's own vector, so use it at once and do not keep it: the frames can grow
  // while a check runs.
  return &frames_file_->damaged[static_cast<std::size_t>(row)];
}

void ResultsPanel::FrameChosen() {
  const int row = Selected(frames_list_);
  if (row < 0) return;  // the old row's deselection; its successor's selection follows
  lanes_->Choose(row);
  AskPicture();
}

void ResultsPanel::AskPicture() {
  const ui::DamagedFrame* frame = ChosenFrame();
  if (frame == nullptr) return;
  if (!pictures_) {
    // Made at the first picture: the painter it makes loads FFmpeg's libraries.
    const HWND panel = window_;
    // This runs on the pictures' thread, so it holds the window handle rather than the panel and
    // does nothing but post. The result travels on the heap; if posting fails, the unique_ptr
    // still owns it and frees it.
    pictures_ = std::make_unique<ui::FramePictures>([panel](ui::FramePictureResult result) {
      auto posted = std::make_unique<ui::FramePictureResult>(std::move(result));
      if (::PostMessageW(panel, kPictureMessage, 0, reinterpret_cast<LPARAM>(posted.get()))) {
        posted.release();  // the panel's now
      }
    });
  }
  // The number of the newest request. Its result arrives as a message to this same thread, so
  // asked_ is set before PictureDrawn can compare with it.
  asked_ = pictures_->Ask(frames_file_->path, *frame,
                          ::SendMessageW(marked_, BM_GETCHECK, 0, 0) == BST_CHECKED);
}

void ResultsPanel::PictureDrawn(const ui::FramePictureResult& result) {
  // Results can come after the choice has moved on: with request 6 asked, the result of request 5
  // is dropped here.
  if (result.request != asked_) return;  // a frame chosen since
  if (result.picture) {
    picture_->ShowPicture(*result.picture);
  } else {
    picture_->ShowText(result.error);
  }
}

// Uses the number stored when the window was opened, so the caption stays right while another
// frame is chosen in the list.
std::string ResultsPanel::LargeTitle() const { return Tr("Кадр ") + std::to_string(large_frame_); }

void ResultsPanel::OpenLarge() {
  const ui::DamagedFrame* frame = ChosenFrame();
  if (!picture_->HasPicture() || frame == nullptr) return;
  // Set before LargeTitle is called on the next line, which reads it.
  large_frame_ = frame->number;
  large_ = std::make_unique<PictureControl>(form_, WS_OVERLAPPEDWINDOW, LargeTitle());
  picture_->CopyTo(*large_);
  // Twice its size, or as large as the screen's work area lets it, its shape kept.
  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless the structure's size is filled in first.
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(form_, MONITOR_DEFAULTTONEAREST), &monitor);
  // An empty rectangle grown by the window style leaves just the thickness of the borders and
  // caption, to be taken off the work area.
  RECT borders{0, 0, 0, 0};
  ::AdjustWindowRectEx(&borders, WS_OVERLAPPEDWINDOW, FALSE, 0);
  const SIZE shown = picture_->ShownSize();
  const RECT& work = monitor.rcWork;
  // The smallest of the three limits wins. A picture shown at 640 by 320 with 960 by 700 usable
  // pixels has the limits 2, 1.5 and about 2.19, so it opens at 1.5 times, 960 by 480.
  const double scale = std::min(
      {2.0, static_cast<double>(work.right - work.left - (borders.right - borders.left)) / shown.cx,
       static_cast<double>(work.bottom - work.top - (borders.bottom - borders.top)) / shown.cy});
  // First the picture's area, then grown to the outer window. Growing makes left and top negative,
  // so the size is taken as right less left and bottom less top.
  RECT place{0, 0, static_cast<LONG>(shown.cx * scale), static_cast<LONG>(shown.cy * scale)};
  ::AdjustWindowRectEx(&place, WS_OVERLAPPEDWINDOW, FALSE, 0);
  ::SetWindowPos(large_->Handle(), nullptr, work.left, work.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER);
  ::ShowWindow(large_->Handle(), SW_SHOWNORMAL);
  ::SetFocus(large_->Handle());
}
