// The two drawn elements of the Windows results view: the lanes of a file's damage over time,
// painted with GDI from their per-column summary (ui::SummarizeLanes), a click choosing the
// nearest damaged frame; and the picture of a frame at its pixels' shape (StretchDIBits), or
// the words saying why there is none. Each owns its window, of a class of its own (OwnWindow).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pictures/frame_picture.h"
#include "ui/results_view.h"
#include "ui/win32/own_window.h"

class LanesControl final : public OwnWindow {
 public:
  // `clicked` gets the index in FileResult::damaged of the frame nearest to a click.
  LanesControl(HWND parent, std::function<void(int)> clicked);
  // The height the lanes need.
  static int Height();
  void Show(const ui::FileResult* file);
  // The name and the lanes' titles in the language chosen now.
  void ShowTexts();
  // Marks the damaged frame `damaged` (-1: none).
  void Choose(int damaged);

 private:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  int TitlesWidth() const;
  int Columns() const;
  void Summarize();
  void Paint(HDC dc) const;
  void Click(int x);

  std::function<void(int)> clicked_;
  const ui::FileResult* file_ = nullptr;
  std::vector<ui::LaneColumn> summary_;
  int chosen_ = -1;
};

class PictureControl final : public OwnWindow {
 public:
  // A child of `parent`, or with `style` WS_POPUP or WS_OVERLAPPED a window of its own that
  // `parent` owns, captioned `title`.
  PictureControl(HWND parent, DWORD style, const std::string& title);
  // The picture, drawn at its pixels' shape as large as the control lets it.
  void ShowPicture(const pictures::Picture& picture);
  // No picture: `text` in its place (UTF-8).
  void ShowText(const std::string& text);
  bool HasPicture() const { return !pixels_.empty(); }
  const std::string& Text() const { return text_; }
  // The picture's size as it looks, its pixels' shape applied; zero without one.
  SIZE ShownSize() const;
  // Gives another control the same picture.
  void CopyTo(PictureControl& other) const;

 private:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  void Paint(HDC dc) const;

  BITMAPINFO info_{};
  std::vector<std::uint8_t> pixels_;  // bottom-up rows of BGR, each padded to 4 bytes
  int sar_num_ = 1;
  int sar_den_ = 1;
  std::string text_;
};
