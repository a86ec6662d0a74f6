// The Windows results view's lists and buttons: the texts and tool tips the virtual lists ask
// for, the drops' headings in bold, the table's columns sized to their words, and what the
// buttons do with the drop chosen.
#include "ui/win32/results_panel.h"
// After windows.h, whose types they use.
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>

#include "platform/os/wide.h"
#include "platform/text/language.h"
#include "ui/results_actions.h"
#include "ui/win32/results_ids.h"

using check::Tr;

namespace {

std::wstring Wide(std::string_view utf8) { return check::os::Widen(utf8); }

// Copies `text` into a list's buffer, cut to its size.
void CopyText(const std::string& text, wchar_t* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  const std::wstring wide = Wide(text);
  const std::size_t n = std::min(wide.size(), static_cast<std::size_t>(size - 1));
  std::wmemcpy(buffer, wide.data(), n);
  buffer[n] = L'\0';
}

// The width of a column's title as the list's header draws it, in the header's own font, with
// the margins it keeps on both sides.
int TitleWidth(HWND list, const char* title) {
  const HWND header = ListView_GetHeader(list);
  const std::wstring text = Wide(title);
  const HDC dc = ::GetDC(header);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(header, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(header, dc);
  return size.cx + 6 * ::GetSystemMetrics(SM_CXEDGE) + 28;
}

// The table's rows whose words size its columns: enough to see them, never a whole folder's.
constexpr std::size_t kMeasuredRows = 200;
constexpr int kCellMargins = 28;

}  // namespace

const ui::DropResult* ResultsPanel::DropAt(int row) const {
  if (results_ == nullptr || row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return &results_->drops()[static_cast<std::size_t>(rows_[static_cast<std::size_t>(row)].drop)];
}

const ui::FileResult* ResultsPanel::FileAt(int row) const {
  const ui::DropResult* drop = DropAt(row);
  if (drop == nullptr) return nullptr;
  const int file = rows_[static_cast<std::size_t>(row)].file;
  return file < 0 ? nullptr : &drop->files[static_cast<std::size_t>(file)];
}

int ResultsPanel::RowOf(int drop, int file) const {
  const auto found = std::find(rows_.begin(), rows_.end(), ui::TableRow{drop, file});
  return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

LRESULT ResultsPanel::Notify(const NMHDR& header) {
  const bool files = header.hwndFrom == files_list_;
  if (!files && header.hwndFrom != frames_list_) return 0;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      auto& item = *reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header));
      files ? FileText(item) : FrameText(item);
      return 0;
    }
    case LVN_GETINFOTIPW:
      if (files) FileTip(*reinterpret_cast<NMLVGETINFOTIPW*>(const_cast<NMHDR*>(&header)));
      return 0;
    case NM_CUSTOMDRAW:
      if (!files) return CDRF_DODEFAULT;
      return DrawFileRow(*reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
    case LVN_ITEMCHANGED:
      if (!updating_) files ? FileChosen() : FrameChosen();
      return 0;
    case LVN_KEYDOWN:
      if (!files && reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_RETURN) OpenLarge();
      return 0;
    case NM_DBLCLK:
      if (!files) OpenLarge();
      return 0;
    default:
      return 0;
  }
}

void ResultsPanel::FileText(NMLVDISPINFOW& item) {
  if ((item.item.mask & LVIF_TEXT) == 0) return;
  const ui::FileResult* file = FileAt(item.item.iItem);
  std::string text;
  if (file != nullptr) {
    text = ui::FileCell(*file, static_cast<ui::FileColumn>(item.item.iSubItem));
  } else if (const ui::DropResult* drop = DropAt(item.item.iItem);
             drop && item.item.iSubItem == 0) {
    // A drop's heading: its first cell holds it.
    text = ui::DropHeading(*drop);
  }
  CopyText(text, item.item.pszText, item.item.cchTextMax);
}

void ResultsPanel::FrameText(NMLVDISPINFOW& item) {
  if ((item.item.mask & LVIF_TEXT) == 0 || frames_file_ == nullptr || item.item.iItem < 0 ||
      item.item.iItem >= static_cast<int>(frames_file_->damaged.size())) {
    return;
  }
  const ui::DamagedFrame& frame = frames_file_->damaged[static_cast<std::size_t>(item.item.iItem)];
  CopyText(ui::FrameCell(frame, static_cast<ui::FrameColumn>(item.item.iSubItem)),
           item.item.pszText, item.item.cchTextMax);
}

void ResultsPanel::FileTip(NMLVGETINFOTIPW& tip) {
  // The whole name, which the column may cut, and the verdict in the log's words.
  std::string text;
  if (const ui::FileResult* file = FileAt(tip.iItem)) {
    text = file->path + "\n" + ui::VerdictDetail(*file);
  } else if (const ui::DropResult* drop = DropAt(tip.iItem)) {
    text = ui::DropHeading(*drop);
  }
  CopyText(text, tip.pszText, tip.cchTextMax);
}

LRESULT ResultsPanel::DrawFileRow(NMLVCUSTOMDRAW& draw) {
  const int row = static_cast<int>(draw.nmcd.dwItemSpec);
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      if (FileAt(row) != nullptr) return CDRF_NOTIFYSUBITEMDRAW;
      if (const ui::DropResult* drop = DropAt(row)) {
        // A drop's heading spans the row, in bold, cut at its end where the row is too short.
        RECT place{};
        ListView_GetItemRect(files_list_, row, &place, LVIR_BOUNDS);
        DrawCell(draw.nmcd.hdc, place, ui::DropHeading(*drop), bold_, false, DT_END_ELLIPSIS);
        return CDRF_SKIPDEFAULT;
      }
      return CDRF_DODEFAULT;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      if (draw.iSubItem == 0) {
        // A name too long for its column keeps its file's name, cut in the folders before it.
        RECT place{};
        ListView_GetSubItemRect(files_list_, row, 0, LVIR_LABEL, &place);
        const bool chosen = ListView_GetItemState(files_list_, row, LVIS_SELECTED) != 0;
        DrawCell(draw.nmcd.hdc, place, FileAt(row)->path, font_, chosen, DT_PATH_ELLIPSIS);
        return CDRF_SKIPDEFAULT;
      }
      return CDRF_DODEFAULT;
    default:
      return CDRF_DODEFAULT;
  }
}

void ResultsPanel::DrawCell(HDC dc, RECT place, const std::string& text, HFONT font, bool chosen,
                            UINT cut) const {
  // Chosen as the list shows its row: highlighted while it has the focus, greyed otherwise.
  const bool focused = ::GetFocus() == files_list_;
  const int ground = !chosen ? COLOR_WINDOW : focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE;
  const int ink = !chosen ? COLOR_WINDOWTEXT : focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT;
  ::FillRect(dc, &place, ::GetSysColorBrush(ground));
  const HGDIOBJ old = ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(ink));
  place.left += 6;
  const std::wstring wide = Wide(text);
  ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &place,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | cut);
  ::SelectObject(dc, old);
}

void ResultsPanel::SizeFileColumns() {
  // A few rows of words: the columns sized to them, the name taking what is left.
  int others = 0;
  for (std::size_t c = 1; c < ui::kFileColumnTitles.size(); ++c) {
    int widest = TitleWidth(files_list_, Tr(ui::kFileColumnTitles[c])) - kCellMargins;
    for (std::size_t r = 0; r < std::min(rows_.size(), kMeasuredRows); ++r) {
      if (const ui::FileResult* file = FileAt(static_cast<int>(r))) {
        const std::wstring cell = Wide(ui::FileCell(*file, static_cast<ui::FileColumn>(c)));
        widest = std::max(widest, ListView_GetStringWidth(files_list_, cell.c_str()));
      }
    }
    // Room for the cell's margins and the header's.
    ListView_SetColumnWidth(files_list_, static_cast<int>(c), widest + kCellMargins);
    others += widest + kCellMargins;
  }
  RECT room{};
  ::GetClientRect(files_list_, &room);
  ListView_SetColumnWidth(files_list_, 0, std::max(120, static_cast<int>(room.right) - others));
}

void ResultsPanel::SizeFrameColumns() {
  // Each column as wide as its title or a timecode, never measured over its rows: a list of
  // any length.
  const int timecode = ListView_GetStringWidth(frames_list_, L"00:00:00:00") + kCellMargins;
  for (std::size_t c = 0; c < ui::kFrameColumnTitles.size(); ++c) {
    ListView_SetColumnWidth(
        frames_list_, static_cast<int>(c),
        std::max(timecode, TitleWidth(frames_list_, Tr(ui::kFrameColumnTitles[c]))));
  }
}

// --- Buttons -------------------------------------------------------------------------------

void ResultsPanel::Command(WORD id) {
  switch (id) {
    case kOpenReportId:
      OpenReport();
      break;
    case kOpenFolderId:
      OpenFolder();
      break;
    case kSaveReportId:
      SaveReport();
      break;
    case kStopId:
      logic_.StopRun();
      ::EnableWindow(stop_, FALSE);
      break;
    case kMarkedId:
      AskPicture();
      break;
    default:
      break;
  }
}

const ui::DropResult* ResultsPanel::ChosenDrop() const {
  return results_ != nullptr ? ui::ButtonsDrop(*results_, chosen_drop_) : nullptr;
}

void ResultsPanel::EnableButtons() {
  const ui::ButtonStates enabled =
      results_ != nullptr ? ui::EnabledButtons(*results_, chosen_drop_) : ui::ButtonStates{};
  ::EnableWindow(open_report_, enabled.open_report);
  ::EnableWindow(open_folder_, enabled.open_folder);
  ::EnableWindow(save_report_, enabled.save_report);
  ::EnableWindow(stop_, enabled.stop);
}

// The shell opens them with the user's program for them, and tells the user itself when it
// cannot.
void ResultsPanel::OpenReport() {
  if (const ui::DropResult* drop = ChosenDrop(); drop != nullptr && !drop->log.empty()) {
    ::ShellExecuteW(form_, L"open", Wide(drop->log).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

void ResultsPanel::OpenFolder() {
  if (const ui::DropResult* drop = ChosenDrop(); drop != nullptr && !drop->log.empty()) {
    ::ShellExecuteW(form_, L"open", Wide(ui::ReportFolder(*drop)).c_str(), nullptr, nullptr,
                    SW_SHOWNORMAL);
  }
}

void ResultsPanel::SaveReport() {
  const ui::DropResult* drop = ChosenDrop();
  if (drop == nullptr || !ui::CanSaveReport(*drop)) return;
  std::wstring name = Wide(ui::SuggestedReportName(*drop));
  // Room for any path the dialog gives.
  name.resize(std::max<std::size_t>(name.size() + 1, 32768), L'\0');
  std::wstring filter = Wide(Tr("Страница HTML (*.html)"));
  filter += std::wstring(1, L'\0') + L"*.html" + std::wstring(2, L'\0');
  const std::wstring title = Wide(Tr("Сохранить отчёт"));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = form_;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrDefExt = L"html";
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!::GetSaveFileNameW(&dialog)) return;  // cancelled
  ui::SaveReport(*drop, check::os::Narrow(name.c_str()));
}
