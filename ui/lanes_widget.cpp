// The lanes of a file's damage over time, painted from their per-column summary.
#include "ui/lanes_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/text/language.h"

namespace {

// Draws a file's lanes from summary_, which holds one entry for each pixel column. Show(),
// ShowTexts() and resizeEvent() rebuild the summary, because the file, the width of the titles and
// the width of the widget each change what a column covers. Painting only reads it and then lays
// the chosen frame's box on top. A click goes the other way, from pixel to column to damaged
// frame, and leaves as a signal.
constexpr int kLaneHeight = 14;
constexpr int kLaneGap = 3;

// Lanes lie 17 pixels apart, 14 of height and 3 of gap: lane 0 starts at 4, lane 1 at 21.
int LaneTop(ui::Lane lane) { return 4 + static_cast<int>(lane) * (kLaneHeight + kLaneGap); }

// A share of 255 as the shade of its cell: none is the lane's ground, any damage at least a
// light red, all of it dark.
QColor Shade(std::uint8_t share) {
  if (share == 0) return QColor(0xe8, 0xe8, 0xe8);
  // A share of 1 gives strength 150, the colour (255, 105, 105) darkened by 100, which leaves it
  // as it is. A share of 255 gives strength 255, pure red darkened by 227.
  const int strength = 150 + share * 105 / 255;
  return QColor(255, 255 - strength, 255 - strength).darker(100 + share / 2);
}

}  // namespace

LanesWidget::LanesWidget(QWidget* parent) : QWidget(parent) {
  ShowTexts();
  setFocusPolicy(Qt::ClickFocus);
  // Qt no longer clears the background before a paint, so paintEvent() must fill the whole widget
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void LanesWidget::ShowTexts() {
  setAccessibleName(QString::fromUtf8(check::Tr("Повреждения по времени")));
  setAccessibleDescription(QString::fromUtf8(
      check::Tr("Начала записей, скачки таймкода, видеоблоки, чётные и нечётные головки, звук")));
  // The titles' width moves the columns.
  Summarize();
  update();
}

QSize LanesWidget::sizeHint() const { return {600, LaneTop(ui::Lane::kAudio) + kLaneHeight + 6}; }

QSize LanesWidget::minimumSizeHint() const { return {LanesLeft() + 100, sizeHint().height()}; }

void LanesWidget::Show(const ui::FileResult* file) {
  // Only the pointer is kept. The choice is an index into the former file's list and means nothing
  // in the new one, so it is dropped.
  file_ = file;
  chosen_ = -1;
  Summarize();
  update();
}

void LanesWidget::Choose(int damaged) {
  if (damaged == chosen_) return;
  chosen_ = damaged;
  update();
}

int LanesWidget::LanesLeft() const {
  int widest = 0;
  for (const char* title : ui::kLaneTitles) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromUtf8(check::Tr(title))));
  }
  return widest + 10;
}

// At least one column even where the titles take the whole width: the clamp in mousePressEvent()
// needs an upper bound not below 0.
int LanesWidget::Columns() const { return std::max(1, width() - LanesLeft() - 4); }

void LanesWidget::Summarize() {
  if (file_ == nullptr) {
    summary_.clear();
    return;
  }
  summary_ = ui::SummarizeLanes(*file_, Columns());
}

void LanesWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Summarize();
}

void LanesWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  for (std::size_t lane = 0; lane < ui::kLaneTitles.size(); ++lane) {
    const int top = LaneTop(static_cast<ui::Lane>(lane));
    painter.drawText(QRect(2, top, LanesLeft() - 8, kLaneHeight), Qt::AlignVCenter | Qt::AlignRight,
                     QString::fromUtf8(check::Tr(ui::kLaneTitles[lane])));
  }
  const int left = LanesLeft();
  for (std::size_t c = 0; c < summary_.size(); ++c) {
    const ui::LaneColumn& column = summary_[c];
    const int x = left + static_cast<int>(c);
    // A column without a frame keeps the window's background, which tells it from the grey of an
    // undamaged cell.
    if (!column.any_frame) continue;
    const auto cell = [&](ui::Lane lane, std::uint8_t share) {
      painter.fillRect(x, LaneTop(lane), 1, kLaneHeight, Shade(share));
    };
    cell(ui::Lane::kVideo, column.video);
    cell(ui::Lane::kEven, column.even);
    cell(ui::Lane::kOdd, column.odd);
    cell(ui::Lane::kAudio, column.audio);
    const auto mark = [&](ui::Lane lane, std::uint8_t which, const QColor& colour) {
      painter.fillRect(x, LaneTop(lane), 1, kLaneHeight,
                       (column.marks & which) != 0 ? colour : QColor(0xe8, 0xe8, 0xe8));
    };
    mark(ui::Lane::kRecordings, ui::kRecStartMark, QColor(0x2a, 0x9d, 0x2a));
    mark(ui::Lane::kTcJumps, ui::kTcJumpMark, QColor(0x00, 0x66, 0xcc));
  }
  // Drawn after the cells so that they do not cover it. The index is checked against the list,
  // since Choose() takes any number.
  if (file_ != nullptr && chosen_ >= 0 && chosen_ < static_cast<int>(file_->damaged.size())) {
    // The box reaches two pixels to either side of the frame's column.
    const int x = left + ui::ColumnOfFrame(*file_, file_->damaged[chosen_].number, Columns());
    painter.setPen(QPen(palette().highlight().color(), 1));
    painter.drawRect(x - 2, 1, 4, LaneTop(ui::Lane::kAudio) + kLaneHeight + 2);
  }
}

void LanesWidget::mousePressEvent(QMouseEvent* event) {
  if (file_ == nullptr || event->button() != Qt::LeftButton) return;
  // A click on the titles counts as the first column, one past the right edge as the last.
  const int column =
      std::clamp(static_cast<int>(event->position().x()) - LanesLeft(), 0, Columns() - 1);
  const int damaged = ui::NearestDamaged(*file_, column, Columns());
  // The widget does not mark the frame itself: the box moves only when Choose() is called.
  if (damaged >= 0) emit FrameClicked(damaged);
}
