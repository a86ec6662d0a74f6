// The results view below the window's elements, drawn with Qt: the drops' files, the damage
// over time of the file chosen, its damaged frames and the picture of the frame chosen, and the
// buttons for the log, its folder, the saved report and stopping the check. It shows what
// ui::Results holds and asks ui::FormLogic for the stop; the pictures are drawn by
// ui::FramePictures off the window's thread.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "ui/form_logic.h"
#include "ui/frame_pictures.h"

class FilesModel;
class FramesModel;
class LanesWidget;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

class ResultsPanel final : public QWidget {
  Q_OBJECT

 public:
  ResultsPanel(QWidget* parent, ui::FormLogic& logic);
  ~ResultsPanel() override;

  // The results as they are now: the table's rows anew, the file and frame chosen kept.
  void Show(const ui::Results& results);
  // Every text again in the language spoken now: the elements' captions and names, the
  // tables' titles and cells.
  void ShowTexts();

  QTableView* FilesView() const { return files_view_; }
  QTableView* FramesView() const { return frames_view_; }
  QPushButton* StopButton() const { return stop_; }
  QLabel* PictureLabel() const { return picture_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void MakeElements();
  static QString NoDamageText();
  void FileChosen();
  void FrameChosen();
  void AskPicture();
  void PictureDrawn(const ui::FramePictureResult& result);
  void ShowPicture();
  void OpenLarge();
  void EnableButtons();
  // The drop the buttons act on: the chosen file's, else the latest checked.
  const ui::DropResult* ChosenDrop() const;
  const ui::DamagedFrame* ChosenFrame() const;
  void OpenReport();
  void OpenFolder();
  void SaveReport();

  ui::FormLogic& logic_;
  const ui::Results* results_ = nullptr;
  FilesModel* files_ = nullptr;
  FramesModel* frames_ = nullptr;
  QTableView* files_view_ = nullptr;
  QTableView* frames_view_ = nullptr;
  LanesWidget* lanes_ = nullptr;
  QLabel* picture_ = nullptr;
  QCheckBox* marked_ = nullptr;
  QPushButton* open_report_ = nullptr;
  QPushButton* open_folder_ = nullptr;
  QPushButton* save_report_ = nullptr;
  QPushButton* stop_ = nullptr;
  // The file chosen, as its drop and place there: its row moves as drops come.
  int chosen_drop_ = -1;
  int chosen_file_ = -1;
  QImage image_;  // the chosen frame's picture, at its own size and pixel shape
  std::uint64_t asked_ = 0;
  // Last: its thread ends before the elements it reports to.
  std::unique_ptr<ui::FramePictures> pictures_;
};
