// The lanes and the picture of the Windows results view: their window classes, their painting
// and the lanes' clicks.
#include "ui/win32/results_drawing.h"

#include <windowsx.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "platform/os/wide.h"
#include "platform/text/language.h"

using check::Tr;

namespace {

constexpr wchar_t kLanesClass[] = L"QuorvelLanes";
constexpr wchar_t kPictureClass[] = L"QuorvelPicture";
constexpr int kLaneHeight = 14;
constexpr int kLaneGap = 3;
constexpr COLORREF kGround = RGB(0xe8, 0xe8, 0xe8);

// Lanes are stacked by their enum value: value 0 starts at 4, value 1 at 21 and value 2 at 38.
int LaneTop(ui::Lane lane) { return 4 + static_cast<int>(lane) * (kLaneHeight + kLaneGap); }

// A share of 255 as the shade of its cell, as the Qt lanes have it: none is the lane's ground,
// any damage at least a light red, all of it dark.
COLORREF Shade(std::uint8_t share) {
  if (share == 0) return kGround;
  // A share of 1 gives strength 150 and darker 100, so RGB(255, 105, 105); a share of 255 gives
  // 255 and 227, so RGB(112, 0, 0).
  const int strength = 150 + share * 105 / 255;
  const int darker = 100 + share / 2;  // percent
  const auto dim = [darker](int value) { return value * 100 / darker; };
  return RGB(dim(255), dim(255 - strength), dim(255 - strength));
}

void Fill(HDC dc, int left, int top, int width, int height, COLORREF colour) {
  // ExtTextOut with an opaque rectangle fills without making a brush.
  ::SetBkColor(dc, colour);
  // A RECT's right and bottom edges are exclusive, so a width of 1 fills a single column of
  // pixels.
  const RECT place{left, top, left + width, top + height};
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &place, nullptr, 0, nullptr);
}

// Paints through a bitmap the size of the window, so that a repaint never flickers.
template <class Paint>
void PaintBuffered(HWND window, const Paint& paint) {
  PAINTSTRUCT ps;
  const HDC dc = ::BeginPaint(window, &ps);
  RECT room{};
  ::GetClientRect(window, &room);
  const HDC buffer = ::CreateCompatibleDC(dc);
  // Made to match the window's DC, not the new memory DC, which starts with a monochrome bitmap.
  // The size stays at least 1 by 1 when the client area is empty.
  const HBITMAP bitmap =
      ::CreateCompatibleBitmap(dc, std::max<LONG>(room.right, 1), std::max<LONG>(room.bottom, 1));
  const HGDIOBJ old_bitmap = ::SelectObject(buffer, bitmap);
  // The parent's font, the same one TitlesWidth() measures with, so that the drawn titles fit the
  // room kept for them.
  const HGDIOBJ old_font = ::SelectObject(
      buffer, reinterpret_cast<HFONT>(::SendMessageW(::GetParent(window), WM_GETFONT, 0, 0)));
  paint(buffer);
  ::BitBlt(dc, 0, 0, room.right, room.bottom, buffer, 0, 0, SRCCOPY);
  ::SelectObject(buffer, old_font);
  ::SelectObject(buffer, old_bitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(buffer);
  ::EndPaint(window, &ps);
}

}  // namespace

// --- LanesControl ---------------------------------------------------------------------------

LanesControl::LanesControl(HWND parent, std::function<void(int)> clicked)
    : clicked_(std::move(clicked)) {
  // The window's text is its accessible name.
  Create(kLanesClass, 0, WS_CHILD | WS_VISIBLE, {1, Height()}, parent,
         Tr("Повреждения по времени"));
}

// Measured from the audio lane, which therefore has to stay the lowest one for the others to fit.
int LanesControl::Height() { return LaneTop(ui::Lane::kAudio) + kLaneHeight + 6; }

// Keeps the pointer, not a copy: painting and clicks read the file later, so it must stay alive
// and in place until another Show() replaces it, with null for none. The choice is dropped without
// calling clicked_.
void LanesControl::Show(const ui::FileResult* file) {
  file_ = file;
  chosen_ = -1;
  Summarize();
  ::InvalidateRect(window_, nullptr, FALSE);
}

void LanesControl::ShowTexts() {
  ::SetWindowTextW(window_, check::os::Widen(Tr("Повреждения по времени")).c_str());
  // The titles' width moved, and with it the columns the damage is summed into.
  Summarize();
  ::InvalidateRect(window_, nullptr, FALSE);
}

// Never calls clicked_, so the callback may call this in answer to a click without going round in
// a circle.
void LanesControl::Choose(int damaged) {
  if (damaged == chosen_) return;
  chosen_ = damaged;
  ::InvalidateRect(window_, nullptr, FALSE);
}

// The x at which the columns begin. Columns(), Paint() and Click() all take it from here, which
// keeps the summary, the drawing and the clicks lined up.
int LanesControl::TitlesWidth() const {
  const HDC dc = ::GetDC(window_);
  const HGDIOBJ old = ::SelectObject(
      dc, reinterpret_cast<HFONT>(::SendMessageW(::GetParent(window_), WM_GETFONT, 0, 0)));
  int widest = 0;
  for (const char* title : ui::kLaneTitles) {
    const std::wstring text = check::os::Widen(check::Tr(title));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    widest = std::max<int>(widest, size.cx);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(window_, dc);
  // Paint() leaves 2 pixels before the titles and 8 after them, so the widest title gets exactly
  // its own width.
  return widest + 10;
}

int LanesControl::Columns() const {
  RECT room{};
  ::GetClientRect(window_, &room);
  // One column for each pixel right of the titles, less a margin of 4: a window 600 wide with
  // titles of 90 has 506. A window narrower than its titles, as at its creation with width 1,
  // still gets one.
  return std::max(1, static_cast<int>(room.right) - TitlesWidth() - 4);
}

// Has to run again whenever the file, the window's width or the titles' width changes, since the
// summary has one entry per pixel column. Without a file it is empty, and Paint() and Click() then
// find no columns.
void LanesControl::Summarize() {
  summary_ =
      file_ != nullptr ? ui::SummarizeLanes(*file_, Columns()) : std::vector<ui::LaneColumn>{};
}

void LanesControl::Paint(HDC dc) const {
  RECT room{};
  ::GetClientRect(window_, &room);
  Fill(dc, 0, 0, room.right, room.bottom, ::GetSysColor(COLOR_BTNFACE));
  const int left = TitlesWidth();
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  // The index doubles as the lane's enum value, so the titles must stand in the enum's order.
  for (std::size_t lane = 0; lane < ui::kLaneTitles.size(); ++lane) {
    const int top = LaneTop(static_cast<ui::Lane>(lane));
    RECT place{2, top, left - 8, top + kLaneHeight};
    const std::wstring title = check::os::Widen(Tr(ui::kLaneTitles[lane]));
    ::DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &place,
                DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  for (std::size_t c = 0; c < summary_.size(); ++c) {
    const ui::LaneColumn& column = summary_[c];
    // A column without frames keeps the button face, while one whose frames are undamaged is
    // painted in kGround.
    if (!column.any_frame) continue;
    const int x = left + static_cast<int>(c);
    const auto cell = [&](ui::Lane lane, std::uint8_t share) {
      Fill(dc, x, LaneTop(lane), 1, kLaneHeight, Shade(share));
    };
    cell(ui::Lane::kVideo, column.video);
    cell(ui::Lane::kEven, column.even);
    cell(ui::Lane::kOdd, column.odd);
    cell(ui::Lane::kAudio, column.audio);
    // The marks are bits of one value, so a column can show a recording's start and a timecode
    // jump at once.
    const auto mark = [&](ui::Lane lane, std::uint8_t which, COLORREF colour) {
      Fill(dc, x, LaneTop(lane), 1, kLaneHeight, (column.marks & which) != 0 ? colour : kGround);
    };
    mark(ui::Lane::kRecordings, ui::kRecStartMark, RGB(0x2a, 0x9d, 0x2a));
    mark(ui::Lane::kTcJumps, ui::kTcJumpMark, RGB(0x00, 0x66, 0xcc));
  }
  // Choose() takes any number unchecked, so the index is tested here before it is used.
  if (file_ != nullptr && chosen_ >= 0 && chosen_ < static_cast<int>(file_->damaged.size())) {
    // Mapped with the summary's own column count, so the frame lands on the column that holds its
    // damage. The mark is 5 pixels wide, from x - 2 to x + 2.
    const int x =
        left + ui::ColumnOfFrame(*file_, file_->damaged[static_cast<std::size_t>(chosen_)].number,
                                 static_cast<int>(summary_.size()));
    // A system brush belongs to Windows and must not be deleted.
    const HBRUSH frame = ::GetSysColorBrush(COLOR_HIGHLIGHT);
    const RECT mark{x - 2, 1, x + 3, LaneTop(ui::Lane::kAudio) + kLaneHeight + 3};
    ::FrameRect(dc, &mark, frame);
  }
}

void LanesControl::Click(int x) {
  if (file_ == nullptr || summary_.empty()) return;
  const int columns = static_cast<int>(summary_.size());
  // A click on the titles counts as the first column, one beyond the right end as the last.
  const int column = std::clamp(x - TitlesWidth(), 0, columns - 1);
  const int damaged = ui::NearestDamaged(*file_, column, columns);
  // A negative index means no damaged frame was found. The mark does not move here; that takes a
  // call of Choose().
  if (damaged >= 0 && clicked_) clicked_(damaged);
}

LRESULT LanesControl::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintBuffered(window_, [this](HDC dc) { Paint(dc); });
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    case WM_SIZE:
      // No repaint is asked for: the class styles CS_HREDRAW and CS_VREDRAW already invalidate the
      // whole window when its size changes.
      Summarize();
      return 0;
    case WM_LBUTTONDOWN:
      Click(GET_X_LPARAM(lparam));
      return 0;
    default:
      return ::DefWindowProcW(window_, message, wparam, lparam);
  }
}

// --- PictureControl -------------------------------------------------------------------------

PictureControl::PictureControl(HWND parent, DWORD style, const std::string& title) {
  // WS_OVERLAPPED is 0 and cannot be tested, so a window of its own is known by WS_POPUP or a bit
  // of WS_CAPTION. WS_CAPTION includes WS_BORDER, so a child's style must come without that.
  const bool own_window = (style & (WS_POPUP | WS_CAPTION)) != 0;
  Create(kPictureClass, 0, style | (own_window ? 0 : WS_CHILD),
         own_window ? SIZE{400, 300} : SIZE{1, 1}, parent, title);
}

void PictureControl::ShowPicture(const pictures::Picture& picture) {
  text_.clear();
  // Rows of a DIB are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16, a width
  // of 4 takes its 12.
  const int stride = (picture.width * 3 + 3) / 4 * 4;
  pixels_.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(picture.height), 0);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* from = &picture.rgb[static_cast<std::size_t>(y * picture.width * 3)];
    // A positive biHeight means the bottom row comes first, so in a picture 3 rows high row 0 goes
    // to offset 2 * stride.
    std::uint8_t* to = &pixels_[static_cast<std::size_t>((picture.height - 1 - y) * stride)];
    for (int x = 0; x < picture.width; ++x, from += 3, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  info_ = {};
  info_.bmiHeader.biSize = sizeof info_.bmiHeader;
  info_.bmiHeader.biWidth = picture.width;
  info_.bmiHeader.biHeight = picture.height;
  info_.bmiHeader.biPlanes = 1;
  info_.bmiHeader.biBitCount = 24;
  info_.bmiHeader.biCompression = BI_RGB;
  // At least 1, so that ShownSize() never divides by zero; a ratio missing on both sides becomes
  // square pixels.
  sar_num_ = std::max(picture.sar_num, 1);
  sar_den_ = std::max(picture.sar_den, 1);
  ::InvalidateRect(window_, nullptr, FALSE);
}

void PictureControl::ShowText(const std::string& text) {
  // Empty pixels are what turns HasPicture(), ShownSize() and Paint() over to the text.
  pixels_.clear();
  text_ = text;
  ::InvalidateRect(window_, nullptr, FALSE);
}

SIZE PictureControl::ShownSize() const {
  if (pixels_.empty()) return {0, 0};
  // Only the width is stretched: 720 by 576 at 16:15 shows as 768 by 576. Multiplying before
  // dividing keeps the ratio from being rounded away.
  return {info_.bmiHeader.biWidth * sar_num_ / sar_den_, info_.bmiHeader.biHeight};
}

// The pixels are copied, so the other control keeps its picture when this one shows something else
// or goes.
void PictureControl::CopyTo(PictureControl& other) const {
  other.info_ = info_;
  other.pixels_ = pixels_;
  other.sar_num_ = sar_num_;
  other.sar_den_ = sar_den_;
  other.text_ = text_;
  ::InvalidateRect(other.window_, nullptr, FALSE);
}

void PictureControl::Paint(HDC dc) const {
  RECT room{};
  ::GetClientRect(window_, &room);
  Fill(dc, 0, 0, room.right, room.bottom, ::GetSysColor(COLOR_BTNFACE));
  const SIZE shown = ShownSize();
  if (shown.cx > 0 && shown.cy > 0 && room.right > 0 && room.bottom > 0) {
    // As large as the room lets it, its shape kept, in the middle.
    const double scale = std::min(static_cast<double>(room.right) / shown.cx,
                                  static_cast<double>(room.bottom) / shown.cy);
    // 768 by 576 in a room of 384 by 400 has the scales 0.5 and 0.69; the smaller gives 384 by
    // 288, placed 56 below the top.
    const int width = std::max(1, static_cast<int>(shown.cx * scale));
    const int height = std::max(1, static_cast<int>(shown.cy * scale));
    ::SetStretchBltMode(dc, HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    ::StretchDIBits(dc, (room.right - width) / 2, (room.bottom - height) / 2, width, height, 0, 0,
                    info_.bmiHeader.biWidth, info_.bmiHeader.biHeight, pixels_.data(), &info_,
                    DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  const std::wstring text = check::os::Widen(text_);
  RECT place{8, 8, room.right - 8, room.bottom - 8};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
}

LRESULT PictureControl::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintBuffered(window_, [this](HDC dc) { Paint(dc); });
      return 0;
    case WM_ERASEBKGND:
      // Paint() covers the whole client area, so erasing first would only flicker.
      return 1;
    case WM_KEYDOWN:
      // The large picture's own window closes with Esc.
      if (wparam == VK_ESCAPE && (::GetWindowLongPtrW(window_, GWL_STYLE) & WS_CHILD) == 0) {
        ::DestroyWindow(window_);
        // DestroyWindow has already delivered WM_NCDESTROY, so window_ is null by now and must not
        // be used further; the object itself lives on.
        return 0;
      }
      return ::DefWindowProcW(window_, message, wparam, lparam);
    default:
      return ::DefWindowProcW(window_, message, wparam, lparam);
  }
}
