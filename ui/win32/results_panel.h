// The results view below the Windows window's elements, drawn with the common controls: the
// drops' files (a virtual ListView, a heading row per drop), the damage over time of the file
// chosen, its damaged frames (a virtual ListView) and the picture of the frame chosen, and the
// buttons for the log, its folder, the saved report and stopping the check. It shows what
// ui::Results holds and asks ui::FormLogic for the stop; the pictures are drawn by
// ui::FramePictures off the window's thread. Every element's accessible name is its window
// text, the lists' also the label before them, in the words of the Qt window; the language box
// changes every text of the view at once (ShowTexts).
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/form_logic.h"
#include "ui/frame_pictures.h"
#include "ui/results_view.h"
#include "ui/win32/results_drawing.h"

class ResultsPanel final : public OwnWindow {
 public:
  // A child of `form` with the font `font`, hidden until placed.
  ResultsPanel(HWND form, HFONT font, ui::FormLogic& logic);
  ~ResultsPanel() override;

  // The results as they are now: the table's rows anew, the file and frame chosen kept.
  void Show(const ui::Results& results);
  // Every text of the view anew in the language chosen now, and the lists' cells asked again.
  void ShowTexts();
  void SetFont(HFONT font);

  HWND FilesList() const { return files_list_; }
  HWND FramesList() const { return frames_list_; }
  HWND StopButton() const { return stop_; }
  HWND MarkedBox() const { return marked_; }
  const LanesControl& Lanes() const { return *lanes_; }
  const PictureControl& Picture() const { return *picture_; }
  // The window of the large picture Enter opens; null while none is open.
  HWND LargePicture() const { return large_ ? large_->Handle() : nullptr; }
  // Posted to the panel by the pictures' thread: lparam a FramePictureResult made with new.
  static constexpr UINT kPictureMessage = WM_APP + 2;

 private:
  // The window's general error handler around Dispatch(), as for the form's own messages.
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  LRESULT Dispatch(UINT message, WPARAM wparam, LPARAM lparam);
  void MakeElements();
  void Layout();
  LRESULT Notify(const NMHDR& header);
  void Command(WORD id);
  // The texts a virtual list asks for.
  void FileText(NMLVDISPINFOW& item);
  void FrameText(NMLVDISPINFOW& item);
  void FileTip(NMLVGETINFOTIPW& tip);
  LRESULT DrawFileRow(NMLVCUSTOMDRAW& draw);
  // `text` in `place` of the files' list, cut by `cut` (a DrawText ellipsis) where too long.
  void DrawCell(HDC dc, RECT place, const std::string& text, HFONT font, bool chosen,
                UINT cut) const;
  void SizeFileColumns();
  void SizeFrameColumns();

  const ui::DropResult* DropAt(int row) const;
  const ui::FileResult* FileAt(int row) const;
  int RowOf(int drop, int file) const;
  void FileChosen();
  // `row`, or where it is a drop's heading the file row the choice moves on to.
  int SkipHeading(int row);
  void FrameChosen();
  void ChooseFrame(int row);
  const ui::DamagedFrame* ChosenFrame() const;
  void AskPicture();
  // The words in the picture's place, where it shows words, in the language chosen now.
  void ShowPictureWords();
  void PictureDrawn(const ui::FramePictureResult& result);
  void OpenLarge();
  // The large picture's caption: the frame it shows.
  std::string LargeTitle() const;
  void EnableButtons();
  // The drop the buttons act on: the chosen file's, else the latest checked.
  const ui::DropResult* ChosenDrop() const;
  void OpenReport();
  void OpenFolder();
  void SaveReport();

  ui::FormLogic& logic_;
  HWND form_;
  HFONT font_;
  HFONT bold_ = nullptr;  // the drops' headings, made from font_
  HWND files_label_ = nullptr;
  HWND files_list_ = nullptr;
  HWND frames_label_ = nullptr;
  HWND frames_list_ = nullptr;
  HWND marked_ = nullptr;
  HWND open_report_ = nullptr;
  HWND open_folder_ = nullptr;
  HWND save_report_ = nullptr;
  HWND stop_ = nullptr;
  std::unique_ptr<LanesControl> lanes_;
  std::unique_ptr<PictureControl> picture_;
  std::unique_ptr<PictureControl> large_;
  std::int64_t large_frame_ = 0;  // the frame the large picture shows
  const ui::Results* results_ = nullptr;
  std::vector<ui::TableRow> rows_;
  const ui::FileResult* frames_file_ = nullptr;  // whose damaged frames the list shows
  // The file chosen, as its drop and place there: its row moves as drops come.
  int chosen_drop_ = -1;
  int chosen_file_ = -1;
  bool updating_ = false;  // the lists' selections set by the panel, not the user
  std::uint64_t asked_ = 0;
  // Last: its thread ends before the elements it reports to.
  std::unique_ptr<ui::FramePictures> pictures_;
};
