// The damage over time of one file drawn with QPainter: its lanes (the starts of recordings, the
// timecode jumps, the damaged video blocks, the even and the odd heads, the audio) one column a
// pixel, from a summary made when the file or the width changes, so that a paint does work in
// the widget's width alone. A click chooses the damaged frame nearest to it.
#pragma once

#include <QWidget>
#include <vector>

#include "ui/results_view.h"

class LanesWidget final : public QWidget {
  Q_OBJECT

 public:
  explicit LanesWidget(QWidget* parent);
  // The file drawn, or none; `file` outlives its use here.
  void Show(const ui::FileResult* file);
  // The damaged frame (its index in the file's list) marked as chosen; -1: none.
  void Choose(int damaged);
  // The titles and accessible names again, in the language spoken now.
  void ShowTexts();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The user clicked near the damaged frame `damaged` (its index in the file's list).
  void FrameClicked(int damaged);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int LanesLeft() const;  // where the columns begin, right of the lanes' titles
  int Columns() const;
  void Summarize();

  const ui::FileResult* file_ = nullptr;
  std::vector<ui::LaneColumn> summary_;
  int chosen_ = -1;
};
