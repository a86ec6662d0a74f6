// The window's results view as a user and a screen reader meet it: after a real drop of a
// damaged and a clean file, the table of the drop's files and the damaged frames read through
// the accessibility interface the desktop's reader is given, the picture of a frame drawn
// without blocking the window, the language box changing every text of the view at once, and
// "Остановить" pressed in the middle of a check. The window above the view keeps its place and
// size until the first check.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "pictures/frame_picture.h"
#include "tests/support/files.h"
#include "ui/MainUnit.h"
#include "ui/results_panel.h"
#include "ui/tests/support/window_probes.h"

namespace {

using testing_dv::Put;
using testing_dv::Slurp;

void DropOn(QWidget& form, const std::vector<std::string>& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& path : paths)
    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
  mime.setUrls(urls);
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  QVERIFY(drop.isAccepted());
}

// The descendant of `root` a reader finds by its name and role, else null.
QAccessibleInterface* FindAccessible(QAccessibleInterface* root, const QString& name,
                                     QAccessible::Role role) {
  if (root == nullptr) return nullptr;
  if (root->role() == role && root->text(QAccessible::Name) == name) return root;
  for (int i = 0; i < root->childCount(); ++i) {
    if (QAccessibleInterface* found = FindAccessible(root->child(i), name, role)) return found;
  }
  return nullptr;
}

// A table's cells as a reader gets them, row by row.
std::vector<QStringList> Cells(QAccessibleInterface* table) {
  std::vector<QStringList> rows;
  QAccessibleTableInterface* cells = table->tableInterface();
  if (cells == nullptr) return rows;
  for (int r = 0; r < cells->rowCount(); ++r) {
    QStringList row;
    for (int c = 0; c < cells->columnCount(); ++c) {
      QAccessibleInterface* cell = cells->cellAt(r, c);
      row << (cell != nullptr ? cell->text(QAccessible::Name) : QString());
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

class ResultsWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  testing_ui::StepClock clock_;
  std::string pal_;
  std::string Dir() const { return dir_.path().toStdString(); }
  FormPlaces Places() { return FormPlaces{Dir(), Dir(), &clock_}; }

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(dir_.isValid());
    pal_ = Slurp(QUORVEL_SAMPLE_DV);
  }

  void tablesReadByAScreenReaderAfterADrop() {
    const std::string damaged = Put(Dir() + "/damaged.dv", testing_ui::Damaged(pal_));
    const std::string clean = Put(Dir() + "/clean.dv", pal_);
    TForm1 form(Places());
    form.show();
    QCOMPARE(form.size(), QSize(ui::kForm1.width, ui::kForm1.height));
    QVERIFY(form.ResultsView() == nullptr);
    DropOn(form, {damaged, clean});
    QTRY_VERIFY(!form.Busy());
    QVERIFY(form.ResultsView() != nullptr);
    QVERIFY(form.height() > ui::kForm1.height);
    QCOMPARE(form.ProgressBar1->geometry(),
             QRect(ui::kProgressBar1.left, ui::kProgressBar1.top, ui::kProgressBar1.width,
                   ui::kProgressBar1.height));

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    QAccessibleInterface* files =
        FindAccessible(window, QString::fromUtf8("Файлы проверок"), QAccessible::Table);
    QVERIFY(files != nullptr);
    const std::vector<QStringList> rows = Cells(files);
    QCOMPARE(rows.size(), std::size_t{3});
    QVERIFY2(rows[0][0].startsWith(QString::fromUtf8("Проверка 1 — 2 файла, отчёт ")),
             qPrintable(rows[0][0]));
    QCOMPARE(rows[1], (QStringList{QString::fromStdString(damaged),
                                   QString::fromUtf8("2 повреждённых кадра"), "4", "2",
                                   QString::fromUtf8("0,03 %"), "DV25 625/50", "0:00:00"}));
    QCOMPARE(rows[2][1], QString::fromUtf8("без ошибок"));

    QAccessibleInterface* frames =
        FindAccessible(window, QString::fromUtf8("Повреждённые кадры"), QAccessible::Table);
    QVERIFY(frames != nullptr);
    const std::vector<QStringList> frame_rows = Cells(frames);
    QCOMPARE(frame_rows.size(), std::size_t{2});
    QCOMPARE(frame_rows[0], (QStringList{"1", "00:00:00:01", "10:20:30:05",
                                         QString::fromUtf8("1 из 1620"), "0Ah"}));
    QCOMPARE(frame_rows[1][0], QString("3"));
    for (const char* name : {"Открыть отчёт", "Открыть папку", "Сохранить отчёт…", "Остановить"}) {
      QVERIFY2(FindAccessible(window, QString::fromUtf8(name), QAccessible::Button) != nullptr,
               name);
    }
    QVERIFY(FindAccessible(window, QString::fromUtf8("Повреждения по времени"),
                           QAccessible::Client) != nullptr);

    // The first damaged frame is chosen, and its picture (or the reason there is none) comes.
    QLabel* picture = form.ResultsView()->PictureLabel();
    QTRY_VERIFY(!picture->pixmap().isNull() || !picture->text().isEmpty());
    // Down to the next frame, as a user goes through them.
    QTableView* list = form.ResultsView()->FramesView();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    if (pictures::CanDrawPictures()) {
      // Enter shows the frame's picture large, in a window of its own.
      QTRY_VERIFY(!picture->pixmap().isNull());
      QTest::keyClick(list, Qt::Key_Return);
      QWidget* large = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == QString::fromUtf8("Кадр 3")) large = top;
      }
      QVERIFY(large != nullptr);
      large->close();
    }
    if (const char* shot = std::getenv("QUORVEL_RESULTS_SHOT")) {
      form.resize(900, 680);
      QTest::qWait(300);
      QVERIFY(form.grab().save(QString::fromLocal8Bit(shot)));
    }
  }

  // The language box speaks the results view's every text at once, rows already made too,
  // and back.
  void languageBoxChangesTheViewAtOnce() {
    const std::string damaged = Put(Dir() + "/damaged.dv", testing_ui::Damaged(pal_));
    TForm1 form(Places());
    form.show();
    DropOn(form, {damaged});
    QTRY_VERIFY(!form.Busy());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    // A row as the view's model gives it now (a reader's cells are cached until the toolkit's
    // bridge to it tells them changed, which no bridge does here).
    const auto row = [](QTableView* view) {
      QStringList cells;
      for (int c = 0; c < view->model()->columnCount(); ++c) {
        cells << view->model()->index(1, c).data(Qt::AccessibleTextRole).toString();
      }
      return cells;
    };
    ResultsPanel* view = form.ResultsView();
    const QStringList russian = row(view->FilesView());
    QCOMPARE(russian.at(1), QString::fromUtf8("2 повреждённых кадра"));

    form.ComboBoxLanguage->setCurrentIndex(form.ComboBoxLanguage->findData("en"));
    QCOMPARE(row(view->FilesView()),
             (QStringList{QString::fromStdString(damaged), "2 damaged frames", "4", "2", "0.03 %",
                          "DV25 625/50", "0:00:00"}));
    QCOMPARE(row(view->FramesView()),
             (QStringList{"3", "00:00:00:03", "10:20:30:07", "1 of 1620", "0Ah"}));
    QCOMPARE(view->FilesView()->model()->headerData(1, Qt::Horizontal).toString(),
             QString("Verdict"));
    QVERIFY(view->FilesView()->model()->index(0, 0).data().toString().startsWith(
        "Check 1 — 1 file, report "));
    for (const char* name : {"Files of the checks", "Damaged frames"}) {
      QVERIFY2(FindAccessible(window, name, QAccessible::Table) != nullptr, name);
    }
    for (const char* name : {"Open the report", "Open the folder", "Save the report…", "Stop"}) {
      QVERIFY2(FindAccessible(window, name, QAccessible::Button) != nullptr, name);
    }
    QVERIFY(FindAccessible(window, "Damage over time", QAccessible::Client) != nullptr);

    form.ComboBoxLanguage->setCurrentIndex(form.ComboBoxLanguage->findData("ru"));
    QCOMPARE(row(view->FilesView()), russian);
  }

  // Pressed through the reader's action, "Остановить" ends the check after the frame in hand:
  // the log's last line says where, and the drop's row says it was stopped.
  void stopPressedMidCheck() {
    std::string long_clip;
    for (int i = 0; i < 400; ++i) long_clip += pal_;
    const std::string clip = Put(Dir() + "/long.dv", long_clip);
    const std::string clean = Put(Dir() + "/clean.dv", pal_);
    testing_ui::Probe<TForm1> first(Places());
    first.show();
    // A slow disk: the press, which a button takes a moment to animate, comes mid-check.
    first.on_window = [](int) { QThread::usleep(500); };
    DropOn(first, {clean});
    QTRY_VERIFY(!first.Busy());
    ResultsPanel* view = first.ResultsView();
    bool pressed = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (pressed || !first.Busy() || !view->StopButton()->isEnabled()) return;
      QAccessibleInterface* stop = QAccessible::queryAccessibleInterface(view->StopButton());
      stop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      pressed = true;
    });
    timer.start(1);
    DropOn(first, {clip, clean});
    QTRY_VERIFY(!first.Busy());
    QVERIFY(pressed);
    const std::string log = Slurp(first.LogFileName());
    const std::string last = log.substr(log.rfind(testing_ui::Report("Файл ")));
    QVERIFY2(
        last.starts_with(testing_ui::Report("Файл " + clip + " - проверка прервана: прочитано ")),
        last.c_str());
    QAccessibleInterface* files =
        FindAccessible(QAccessible::queryAccessibleInterface(&first),
                       QString::fromUtf8("Файлы проверок"), QAccessible::Table);
    const std::vector<QStringList> rows = Cells(files);
    QVERIFY2(rows[0][0].startsWith(QString::fromUtf8("Проверка 2 — остановлена — 1 файл")),
             qPrintable(rows[0][0]));
    QCOMPARE(rows[1][1], QString::fromUtf8("проверка прервана"));
    QVERIFY(!view->StopButton()->isEnabled());
  }
};

QTEST_MAIN(ResultsWindowTest)
#include "results_window_test.moc"
