// The results view's tables as Qt models over the window's results: the drops' files (a
// heading row per drop, the latest first) and the damaged frames of one file. Both are virtual:
// a row costs nothing until the view paints it, so a file of a hundred thousand damaged frames
// scrolls as one of ten.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "ui/results.h"
#include "ui/results_view.h"

class FilesModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit FilesModel(QObject* parent) : QAbstractTableModel(parent) {}
  // The rows of `results` as they are now; `results` outlives the model.
  void Show(const ui::Results& results);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  const ui::TableRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  // The file of a row; null for a heading.
  const ui::FileResult* FileAt(int row) const;
  const ui::DropResult* DropAt(int row) const;
  // The row of `file` of `drop`, -1 when it has none.
  int RowOf(int drop, int file) const;

 private:
  const ui::Results* results_ = nullptr;
  std::vector<ui::TableRow> rows_;
};

class FramesModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit FramesModel(QObject* parent) : QAbstractTableModel(parent) {}
  // The damaged frames of `file`, or none; `file` outlives the model's use of it.
  void Show(const ui::FileResult* file);
  const ui::FileResult* File() const { return file_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const ui::FileResult* file_ = nullptr;
};
