// The Qt models of the drops' files and of a file's damaged frames.
#include "ui/results_models.h"

#include <QFont>

#include "platform/text/language.h"

namespace {

// Feeds two Qt tables from the gathered results: the drops with their files, and the damaged
// frames of one file. Each model keeps only pointers into those results, the files' one also a
// list of drop and file places, and makes a cell's text when a view asks for it. The results must
// therefore stay alive while shown, and Show must be called again once they change, as the row
// list is a snapshot and views learn of new rows only from the reset.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void FilesModel::Show(const ui::Results& results) {
  // The reset makes attached views forget their current row and selection, so a caller that wants
  // them kept puts them back afterwards, as ResultsPanel::Show does.
  beginResetModel();
  results_ = &results;
  rows_ = ui::TableRows(results);
  endResetModel();
}

int FilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FilesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ui::kFileColumnTitles.size());
}

const ui::DropResult* FilesModel::DropAt(int row) const {
  // Tested before Row(), which indexes without a check; -1, the row of an invalid index, ends here
  // too.
  if (results_ == nullptr || row < 0 || row >= rowCount()) return nullptr;
  return &results_->drops()[static_cast<std::size_t>(Row(row).drop)];
}

const ui::FileResult* FilesModel::FileAt(int row) const {
  const ui::DropResult* drop = DropAt(row);
  // A file place of -1 marks a drop's heading row.
  if (drop == nullptr || Row(row).file < 0) return nullptr;
  return &drop->files[static_cast<std::size_t>(Row(row).file)];
}

int FilesModel::RowOf(int drop, int file) const {
  // The pair -1, -1, for nothing chosen, matches no row, as drop places start at 0.
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r].drop == drop && rows_[r].file == file) return static_cast<int>(r);
  }
  return -1;
}

QVariant FilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const ui::FileResult* file = FileAt(index.row());
  if (file == nullptr) {
    // A drop's heading spans the row; its first cell holds it.
    if (index.column() != 0) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
      // For a row of the table, a null file can only mean a heading, so DropAt has a drop to give.
      return FromUtf8(ui::DropHeading(*DropAt(index.row())));
    }
    if (role == Qt::FontRole) {
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    return {};
  }
  const auto column = static_cast<ui::FileColumn>(index.column());
  switch (role) {
    case Qt::DisplayRole:
      // A long name is cut in its middle by the view (its elide mode), whole in the tool tip.
      return FromUtf8(ui::FileCell(*file, column));
    case Qt::AccessibleTextRole:
      return FromUtf8(ui::FileCell(*file, column));
    case Qt::ToolTipRole:
      if (column == ui::FileColumn::kName) return FromUtf8(file->path);
      if (column == ui::FileColumn::kVerdict) return FromUtf8(ui::VerdictDetail(*file));
      return {};
    case Qt::TextAlignmentRole:
      if (column == ui::FileColumn::kName || column == ui::FileColumn::kVerdict ||
          column == ui::FileColumn::kFormats) {
        return {};
      }
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant FilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return QString::fromUtf8(check::Tr(ui::kFileColumnTitles[static_cast<std::size_t>(section)]));
}

// Enabled but not selectable; the heading can still be read.
Qt::ItemFlags FilesModel::flags(const QModelIndex& index) const {
  // A heading is no file to choose.
  if (FileAt(index.row()) == nullptr) return Qt::ItemIsEnabled;
  return QAbstractTableModel::flags(index);
}

// --- FramesModel -------------------------------------------------------------------------

void FramesModel::Show(const ui::FileResult* file) {
  beginResetModel();
  // Null empties the table.
  file_ = file;
  endResetModel();
}

int FramesModel::rowCount(const QModelIndex& parent) const {
  // Read from the live list: frames added during a check are announced to the view only by another
  // Show of the same file.
  return parent.isValid() || file_ == nullptr ? 0 : static_cast<int>(file_->damaged.size());
}

int FramesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ui::kFrameColumnTitles.size());
}

QVariant FramesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || file_ == nullptr) return {};
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  const ui::DamagedFrame& frame = file_->damaged[static_cast<std::size_t>(index.row())];
  return FromUtf8(ui::FrameCell(frame, static_cast<ui::FrameColumn>(index.column())));
}

QVariant FramesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return QString::fromUtf8(check::Tr(ui::kFrameColumnTitles[static_cast<std::size_t>(section)]));
}
