// The results view's elements, their layout and what they do.
#include "ui/results_panel.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/text/language.h"
#include "ui/lanes_widget.h"
#include "ui/results_actions.h"
#include "ui/results_models.h"

using check::Tr;

namespace {

// Shows the results as linked tables, damage lanes and a picture, each choice filling the next.
// Show renews the files' rows and calls FileChosen, which fills the frames' table and the lanes; a
// frame made current there leads through FrameChosen and AskPicture to a picture drawn on another
// thread, which comes back to PictureDrawn. A user's choice enters the same path through the
// selection models' signals, which Show blocks while it sets rows itself. The file chosen is
// remembered by its drop and place, not by its row, and the results given to Show must outlive
// their use here.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Paths go through Qt's file name decoding, not FromUtf8; SaveReport's encodeName is the way back.
QString LocalName(const std::string& path) { return QFile::decodeName(path.c_str()); }

// A button's or box's caption, also its accessible name.
void Caption(QAbstractButton* button, const char* text) {
  button->setText(QString::fromUtf8(text));
  button->setAccessibleName(button->text());
}

// The model is set here because setModel gives the view a new selection model: signals connected
// to an earlier one would be lost.
QTableView* MakeTable(QWidget* parent, QAbstractItemModel* model) {
  auto* view = new QTableView(parent);
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setTextElideMode(Qt::ElideMiddle);
  view->setWordWrap(false);
  view->verticalHeader()->hide();
  // Rows of one height, known without asking each: a long list scrolls at once.
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  view->horizontalHeader()->setHighlightSections(false);
  return view;
}

// The picture as it looks: its pixels widened or narrowed by their aspect.
QSize ShownSize(const QImage& image, int sar_num, int sar_den) {
  // Multiplied before dividing, to keep whole numbers exact: 720 pixels at 64:45 give 720 × 64 /
  // 45 = 1024. A denominator of 0 counts as 1.
  return {image.width() * sar_num / std::max(sar_den, 1), image.height()};
}

}  // namespace

ResultsPanel::ResultsPanel(QWidget* parent, ui::FormLogic& logic) : QWidget(parent), logic_(logic) {
  MakeElements();
  ShowTexts();
}

// The picture maker goes first, while the panel and its child elements still stand, since its
// callback posts to the panel.
ResultsPanel::~ResultsPanel() { pictures_.reset(); }

void ResultsPanel::MakeElements() {
  // The panel is the parent of the models and elements and deletes them; the models come first as
  // the views are made over them.
  files_ = new FilesModel(this);
  frames_ = new FramesModel(this);
  files_view_ = MakeTable(this, files_);
  files_view_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  frames_view_ = MakeTable(this, frames_);
  frames_view_->horizontalHeader()->setStretchLastSection(true);
  lanes_ = new LanesWidget(this);
  picture_ = new QLabel(this);
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setMinimumSize(240, 180);
  picture_->setWordWrap(true);
  marked_ = new QCheckBox(this);
  // Ticked before its signal is connected, so no picture is asked for yet.
  marked_->setChecked(true);
  open_report_ = new QPushButton(this);
  open_folder_ = new QPushButton(this);
  save_report_ = new QPushButton(this);
  stop_ = new QPushButton(this);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {open_report_, open_folder_, save_report_}) buttons->addWidget(button);
  buttons->addStretch(1);
  buttons->addWidget(stop_);
  auto* picture_column = new QVBoxLayout;
  picture_column->addWidget(picture_, 1);
  picture_column->addWidget(marked_);
  auto* frames_row = new QHBoxLayout;
  frames_row->addWidget(frames_view_, 3);
  frames_row->addLayout(picture_column, 2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 8);
  layout->addLayout(buttons);
  layout->addWidget(files_view_, 2);
  layout->addWidget(lanes_);
  layout->addLayout(frames_row, 3);

  // currentRowChanged stays silent when only the column changes within a row, so moving along a
  // row does not load the file again.
  connect(files_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { FileChosen(); });
  connect(frames_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { FrameChosen(); });
  connect(frames_view_, &QAbstractItemView::activated, this, [this] { OpenLarge(); });
  connect(lanes_, &LanesWidget::FrameClicked, this, [this](int damaged) {
    // Making the row current is enough: its signal runs FrameChosen, as a choice in the list does.
    frames_view_->setCurrentIndex(frames_->index(damaged, 0));
    frames_view_->setFocus();
  });
  connect(marked_, &QCheckBox::toggled, this, [this] { AskPicture(); });
  connect(open_report_, &QPushButton::clicked, this, [this] { OpenReport(); });
  connect(open_folder_, &QPushButton::clicked, this, [this] { OpenFolder(); });
  connect(save_report_, &QPushButton::clicked, this, [this] { SaveReport(); });
  connect(stop_, &QPushButton::clicked, this, [this] {
    logic_.StopRun();
    // Off at once, so one stop is not asked for twice; EnableButtons next sets it from the
    // results.
    stop_->setEnabled(false);
  });
}

void ResultsPanel::ShowTexts() {
  setAccessibleName(QString::fromUtf8(Tr("Результаты проверок")));
  files_view_->setAccessibleName(QString::fromUtf8(Tr("Файлы проверок")));
  frames_view_->setAccessibleName(QString::fromUtf8(Tr("Повреждённые кадры")));
  picture_->setAccessibleName(QString::fromUtf8(Tr("Изображение кадра")));
  Caption(marked_, Tr("Отметить повреждённые блоки"));
  Caption(open_report_, Tr("Открыть отчёт"));
  Caption(open_folder_, Tr("Открыть папку"));
  Caption(save_report_, Tr("Сохранить отчёт…"));
  Caption(stop_, Tr("Остановить"));
  lanes_->ShowTexts();
  // Each column as wide as its title or a timecode, never measured over its rows: a list of
  // any length.
  const QFontMetrics metrics = frames_view_->fontMetrics();
  for (int c = 0; c < frames_->columnCount(); ++c) {
    const QString title = frames_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    frames_view_->setColumnWidth(
        c,
        std::max(metrics.horizontalAdvance(title), metrics.horizontalAdvance("00:00:00:00")) + 24);
  }
  // The cells and titles are made as they are shown: the models told to show them anew.
  if (results_ != nullptr) {
    // Taken before Show, which gives the frames' model its file anew.
    const ui::FileResult* file = frames_->File();
    Show(*results_);
    // Show meets the same file and so leaves the picture's place alone; these words would
    // otherwise stay in the former language.
    if (file != nullptr && file->damaged.empty()) picture_->setText(NoDamageText());
  }
}

QString ResultsPanel::NoDamageText() { return QString::fromUtf8(Tr("Повреждённых кадров нет")); }

void ResultsPanel::Show(const ui::Results& results) {
  results_ = &results;
  // Read before the models are reset, which loses the current row.
  const int frame_row = frames_view_->currentIndex().row();
  {
    // Held back while the rows are replaced, so that FileChosen runs once, below, with the chosen
    // row back in place.
    const QSignalBlocker blocker(files_view_->selectionModel());
    files_->Show(results);
    // The heading rows span the table.
    for (int row = 0; row < files_->rowCount(); ++row) {
      if (files_->Row(row).file < 0) files_view_->setSpan(row, 0, 1, files_->columnCount());
    }
  }
  int row = files_->RowOf(chosen_drop_, chosen_file_);
  if (row < 0) {
    // None chosen yet: the first file of the latest drop that has one.
    for (int r = 0; r < files_->rowCount() && row < 0; ++r) {
      // Rows run from the latest drop down, so the first one with a file belongs to the latest
      // drop that has any.
      if (files_->FileAt(r) != nullptr) row = r;
    }
  }
  // A few rows of words: sized to them, the name taking what is left.
  files_view_->resizeColumnsToContents();
  files_view_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  if (row >= 0) {
    const QSignalBlocker blocker(files_view_->selectionModel());
    files_view_->setCurrentIndex(files_->index(row, 0));
  }
  const ui::FileResult* shown = frames_->File();
  // Called directly, as the signal was blocked, and also when the row is unchanged: the file's
  // frames may have grown.
  FileChosen();
  // The same file again (its frames grew during its check): the frame chosen stays.
  if (shown != nullptr && shown == frames_->File() && frame_row >= 0 &&
      frame_row < frames_->rowCount()) {
    // Blocked so that putting the same frame back does not ask for its picture again; the lanes,
    // normally told by FrameChosen, are told by hand.
    const QSignalBlocker blocker(frames_view_->selectionModel());
    frames_view_->setCurrentIndex(frames_->index(frame_row, 0));
    lanes_->Choose(frame_row);
  }
  EnableButtons();
}

void ResultsPanel::FileChosen() {
  const int row = files_view_->currentIndex().row();
  const ui::FileResult* file = files_->FileAt(row);
  // A heading, or no row, leaves the remembered file as it was: the buttons keep acting on its
  // drop, and the next Show returns to it.
  if (file != nullptr) {
    chosen_drop_ = files_->Row(row).drop;
    chosen_file_ = files_->Row(row).file;
  }
  // Compared before the model takes the new file, after which the two would be equal whatever was
  // chosen.
  const bool same = file == frames_->File();
  {
    const QSignalBlocker blocker(frames_view_->selectionModel());
    // Done for the same file too, as the reset is what shows frames added since.
    frames_->Show(file);
  }
  lanes_->Show(file);
  if (!same) {
    // Emptied so that a resize or OpenLarge does not bring back the former file's picture.
    image_ = {};
    picture_->clear();
    if (file != nullptr && !file->damaged.empty()) {
      // Outside the blocker on purpose: the reset left no current row, so this signals
      // FrameChosen, which marks the lanes and asks for the first picture.
      frames_view_->setCurrentIndex(frames_->index(0, 0));
    } else {
      picture_->setText(file != nullptr ? NoDamageText() : QString());
    }
  }
  EnableButtons();
}

// The result points into the file's own list, so it is for use at once, not for keeping; null when
// no frame is chosen.
const ui::DamagedFrame* ResultsPanel::ChosenFrame() const {
  const ui::FileResult* file = frames_->File();
  const int row = frames_view_->currentIndex().row();
  if (file == nullptr || row < 0 || row >= static_cast<int>(file->damaged.size())) return nullptr;
  return &file->damaged[static_cast<std::size_t>(row)];
}

void ResultsPanel::FrameChosen() {
  lanes_->Choose(frames_view_->currentIndex().row());
  AskPicture();
}

void ResultsPanel::AskPicture() {
  const ui::DamagedFrame* frame = ChosenFrame();
  if (frame == nullptr) return;
  if (!pictures_) {
    // Made at the first picture: the painter it makes loads FFmpeg's libraries.
    pictures_ = std::make_unique<ui::FramePictures>([this](ui::FramePictureResult result) {
      // The callback comes on the picture maker's thread, and widgets may be touched only on the
      // window's. The queued call carries the result over, and with the panel as its context it is
      // dropped if the panel is gone by then.
      QMetaObject::invokeMethod(
          this, [this, result = std::move(result)] { PictureDrawn(result); }, Qt::QueuedConnection);
    });
  }
  // Only the latest request's number is kept: when one frame is asked for and then another, the
  // first one's result no longer matches in PictureDrawn and is ignored.
  asked_ = pictures_->Ask(frames_->File()->path, *frame, marked_->isChecked());
}

void ResultsPanel::PictureDrawn(const ui::FramePictureResult& result) {
  if (result.request != asked_) return;  // a frame chosen since
  if (!result.picture) {
    // With no image, resizing and OpenLarge do nothing, and the error's text keeps the picture's
    // place.
    image_ = {};
    picture_->setPixmap({});
    picture_->setText(FromUtf8(result.error));
    return;
  }
  const pictures::Picture& picture = *result.picture;
  // The row length is given because the rows are packed, while QImage by itself takes them as
  // padded to four bytes: 718 pixels are 2154 bytes here, not 2156.
  const QImage stored(picture.rgb.data(), picture.width, picture.height, picture.width * 3,
                      QImage::Format_RGB888);
  image_ = stored.scaled(ShownSize(stored, picture.sar_num, picture.sar_den), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
  ShowPicture();
}

void ResultsPanel::ShowPicture() {
  if (image_.isNull()) return;
  // Scaled each time from the full image, not from the pixmap shown, so that repeated resizing
  // does not blur it further.
  picture_->setPixmap(QPixmap::fromImage(
      image_.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ResultsPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ShowPicture();
}

void ResultsPanel::OpenLarge() {
  if (image_.isNull()) return;
  // A window of its own, not a modal one: a check going on goes on meanwhile.
  auto* large = new QDialog(this);
  // Closing the window frees it; one still open goes with the panel, its parent.
  large->setAttribute(Qt::WA_DeleteOnClose);
  const ui::DamagedFrame* frame = ChosenFrame();
  large->setWindowTitle(QString::fromUtf8(Tr("Кадр ")) +
                        (frame != nullptr ? QString::number(frame->number) : QString()));
  auto* label = new QLabel(large);
  label->setAccessibleName(QString::fromUtf8(Tr("Изображение кадра")));
  // Twice the image's own size, whatever the label in the panel measures: 1024 by 576 opens as
  // 2048 by 1152.
  label->setPixmap(QPixmap::fromImage(
      image_.scaled(image_.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  auto* layout = new QVBoxLayout(large);
  layout->addWidget(label);
  large->show();
}

const ui::DropResult* ResultsPanel::ChosenDrop() const {
  return results_ != nullptr ? ui::ButtonsDrop(*results_, chosen_drop_) : nullptr;
}

void ResultsPanel::EnableButtons() {
  // Before the first Show the default states turn all four buttons off.
  const ui::ButtonStates enabled =
      results_ != nullptr ? ui::EnabledButtons(*results_, chosen_drop_) : ui::ButtonStates{};
  open_report_->setEnabled(enabled.open_report);
  open_folder_->setEnabled(enabled.open_folder);
  save_report_->setEnabled(enabled.save_report);
  stop_->setEnabled(enabled.stop);
}

void ResultsPanel::OpenReport() {
  if (const ui::DropResult* drop = ChosenDrop()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(LocalName(drop->log)));
  }
}

void ResultsPanel::OpenFolder() {
  if (const ui::DropResult* drop = ChosenDrop()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(LocalName(ui::ReportFolder(*drop))));
  }
}

void ResultsPanel::SaveReport() {
  const ui::DropResult* drop = ChosenDrop();
  if (drop == nullptr || !ui::CanSaveReport(*drop)) return;
  const QString name = QFileDialog::getSaveFileName(
      this, QString::fromUtf8(Tr("Сохранить отчёт")), LocalName(ui::SuggestedReportName(*drop)),
      QString::fromUtf8(Tr("Страница HTML (*.html)")));
  // An empty name means the dialog was cancelled.
  if (name.isEmpty()) return;
  try {
    ui::SaveReport(*drop, QFile::encodeName(name).toStdString());
  } catch (const std::exception& error) {
    // A refused target or a failed write ends here as a message; an exception must not pass on
    // through Qt's event handling.
    logic_.ShowException(error);
  }
}
