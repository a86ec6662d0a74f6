// The window as a user drives it: drops, the progress it shows, option boxes and closes while a
// run goes on, the options it keeps, and the error boxes. Runs on the offscreen platform.
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "settings/settings.h"
#include "tests/frame_builder.h"
#include "tests/support/files.h"
#include "ui/MainUnit.h"
#include "ui/tests/support/window_probes.h"

namespace {

using namespace testing_ui;
using ProbeForm = Probe<TForm1>;
using testing_dv::Put;
using testing_dv::Slurp;

// While it lives, no file this process writes may grow past `bytes`: a full disk for this
// process alone. The signal the system sends at the limit is ignored, so that the write fails.
class FullDisk {
 public:
  explicit FullDisk(std::size_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_limit_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(bytes), old_limit_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &old_limit_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_limit_{};
  void (*old_handler_)(int);
};

// Dismisses every message box that opens while it lives, noting what each showed.
class BoxCatcher {
 public:
  struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon;
  };
  BoxCatcher() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      seen.push_back({box->windowTitle(), box->text(), box->icon()});
      if (while_shown) while_shown();
      box->button(QMessageBox::Ok)->click();
    });
    timer_.start(5);
  }
  std::vector<Seen> seen;
  std::function<void()> while_shown;  // called with each box still up

 private:
  QTimer timer_;
};

QMimeData* MimeOf(const std::vector<std::string>& paths, bool with_web_link = false) {
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const std::string& path : paths)
    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
  if (with_web_link) urls.insert(1, QUrl("https://example.org/clip.dv"));
  mime->setUrls(urls);
  return mime;
}

// A drag onto the window as the platform delivers it: entered, moved over and dropped, with the
// actions the source offers and the keys held. Returns whether the window took it; `answers`
// gets what the window asked the source to do at each step it accepted.
bool Drop(QWidget& form, const QMimeData& mime, Qt::DropActions offered = Qt::CopyAction,
          Qt::KeyboardModifiers keys = Qt::NoModifier,
          std::vector<Qt::DropAction>* answers = nullptr) {
  const auto step = [&](QDropEvent&& event) {
    QApplication::sendEvent(&form, &event);
    if (event.isAccepted() && answers != nullptr) answers->push_back(event.dropAction());
    return event.isAccepted();
  };
  return step(QDragEnterEvent(QPoint(100, 100), offered, &mime, Qt::LeftButton, keys)) &&
         step(QDragMoveEvent(QPoint(101, 100), offered, &mime, Qt::LeftButton, keys)) &&
         step(QDropEvent(QPointF(100, 100), offered, &mime, Qt::LeftButton, keys));
}

// The same drag, delivered the next time the window handles pending events.
void PostDrop(QWidget& form, const QMimeData& mime) {
  QApplication::postEvent(&form, new QDragEnterEvent(QPoint(100, 100), Qt::CopyAction, &mime,
                                                     Qt::LeftButton, Qt::NoModifier));
  QApplication::postEvent(&form, new QDropEvent(QPointF(100, 100), Qt::CopyAction, &mime,
                                                Qt::LeftButton, Qt::NoModifier));
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  StepClock clock_;
  std::string clean_;    // the 4 clean frames of pal.dv
  std::string damaged_;  // the same with STA 0Ah in one video block of frames 1 and 3

  std::string Dir() const { return dir_.path().toStdString(); }
  FormPlaces Places() { return FormPlaces{Dir(), Dir(), &clock_}; }
  std::string SettingsText() const { return Slurp(settings::SettingsPath(Dir())); }

 private slots:
  void initTestCase() {
    // The windows of these tests open and close many times; none of it ends the test program.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(dir_.isValid());
    std::string pal = Slurp(QUORVEL_SAMPLE_DV);
    QCOMPARE(pal.size(), std::size_t{4 * testing_ui::kFrameSize});
    clean_ = Dir() + "/clean.dv";
    damaged_ = Dir() + "/damaged.dv";
    Put(clean_, pal);
    Put(damaged_, testing_ui::Damaged(pal));
  }

  void cleanup() { QFile::remove(QString::fromStdString(settings::SettingsPath(Dir()))); }

  void dropOfSeveralFilesGivesTheLog() {
    TForm1 form(Places());
    form.show();
    // A folder with nothing to check is said to be so, never called clean.
    const std::string folder = Dir() + "/empty";
    QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
    std::unique_ptr<QMimeData> mime(MimeOf({clean_, damaged_, folder}, /*with_web_link=*/true));
    QVERIFY(Drop(form, *mime));
    QVERIFY(form.Busy());
    QTRY_VERIFY(!form.Busy());

    QCOMPARE(Slurp(form.LogFileName()),
             Report("Файл " + damaged_ + "\r\n" + DamagedLine(1, true) + DamagedLine(3, true) +
                    "Папка " + folder + " - нет файлов для проверки\r\n" +
                    kCleanDamagedAndFolderSummary));
    QCOMPARE(form.LabelFrameNum->text(), QString("Готово"));
    QCOMPARE(form.LabelCurFile->text(), QString());
    QVERIFY(form.ProgressBar1->isHidden());
    QCOMPARE(form.ProgressBar1->value(), 100);
  }

  // A thousand paths in one drop: one- and two-frame files, every fifth damaged in its second
  // frame, every tenth path with nothing there. Each path has its lines in the drop's order,
  // the summary counts them all, and the window takes the next drop as ever.
  void dropOfAThousandPaths() {
    BoxCatcher boxes;
    TForm1 form(Places());
    form.show();
    form.CheckBoxIncludeNormal->setChecked(true);
    form.CheckBoxFileSize->setChecked(true);
    const QString folder = dir_.path() + "/many";
    QVERIFY(QDir().mkpath(folder));
    testing_dv::Bytes damaged = testing_dv::Frames(2);
    testing_dv::SetSta(damaged, dv::kFrameSize + testing_dv::VideoBlockOffset(100), 0xA);
    const testing_dv::Bytes clean = testing_dv::Frames(1);
    std::vector<std::string> paths;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
      const std::string path = folder.toStdString() + "/" + std::to_string(i) + ".dv";
      paths.push_back(path);
      if (i % 10 == 9) {
        // Missing: never called clean, nor given a duration.
        expected += "Файл " + path +
                    " - не удалось открыть: " + std::generic_category().message(ENOENT) + "\r\n";
      } else if (i % 5 == 0) {
        Put(path, damaged);
        expected +=
            "Файл " + path +
            "\r\n Обнаружена ошибка в кадре 1 / 00:00:00:01 (нет DV TC) Ошибочных 1 из 1620 "
            "блоков. Виды ошибок:\r\n  STA = 0Ah; ошибок - 1\r\nФайл " +
            path + ". Длительность - 2 кадров (00:00:00:02)\r\n";
      } else {
        Put(path, clean);
        expected += "Файл " + path + " - нет ошибок\r\nФайл " + path +
                    ". Длительность - 1 кадров (00:00:00:01)\r\n";
      }
    }
    std::unique_ptr<QMimeData> mime(MimeOf(paths));
    QVERIFY(Drop(form, *mime));
    QTRY_VERIFY(!form.Busy());

    QCOMPARE(
        Slurp(form.LogFileName()),
        Report(expected + "\r\nИТОГО ОБРАБОТАНО:\r\n"
                          "1000 файлов. Из них 200 содержат ошибки (20.000000%)\r\n"
                          "1100 кадров. Из них 200 содержат ошибки (18.181818%)\r\n"
                          "1782000 DV макроблоков. Из них 200 содержат ошибки (0.011223%)\r\n"));
    QVERIFY(boxes.seen.empty());  // a path with nothing there is the report's to tell
    QCOMPARE(form.LabelFrameNum->text(), QString("Готово"));
    QVERIFY(form.ProgressBar1->isHidden());

    const std::string first_log = form.LogFileName();
    std::unique_ptr<QMimeData> next(MimeOf({clean_}));
    QVERIFY(Drop(form, *next));
    QTRY_VERIFY(!form.Busy());
    QVERIFY(form.LogFileName() != first_log);
    QCOMPARE(Slurp(form.LogFileName()),
             Report("Файл " + clean_ + " - нет ошибок\r\nФайл " + clean_ +
                    ". Длительность - 4 кадров (00:00:00:04)\r\n" + kCleanFileSummary));
    QCOMPARE(form.LabelFrameNum->text(), QString("Готово"));
    QCOMPARE(form.LabelCurFile->text(), QString());
  }

  // The hint's second line is the shared logic's, from the window's places: a folder of the
  // user's is named. Without places of its own the window takes the program's, by the rule the
  // command line uses.
  void hintNamesTheLogFolder() {
    FormPlaces places = Places();
    places.log_dir = Dir() + "/Documents/DV quorvel";
    places.user_log_dir = true;
    const TForm1 form(places);
    const auto whole = [](const QLabel* label) {
      return label->toolTip().isEmpty() ? label->text() : label->toolTip();
    };
    QCOMPARE(whole(form.Label2), QString::fromStdString(ui::LogFolderHint(places)));
    const TForm1 production;
    QCOMPARE(whole(production.Label2),
             QString::fromStdString(ui::LogFolderHint(ProgramFormPlaces())));
  }

  void dragsWithoutLocalFilesAreRefused() {
    TForm1 form(Places());
    QMimeData text;
    text.setText("clean.dv");
    QMimeData web;
    web.setUrls({QUrl("https://example.org/clip.dv")});
    QVERIFY(!Drop(form, text));
    QVERIFY(!Drop(form, web));
    QVERIFY(!form.Busy());
  }

  // A drop is taken as a copy whatever the drag proposes: a source told that its files were
  // moved may delete them. A source that cannot leave its files in place is refused.
  void dropsAreTakenAsCopies() {
    const Qt::DropActions copy_or_move = Qt::CopyAction | Qt::MoveAction;
    const struct {
      const char* what;
      Qt::DropActions offered;
      Qt::KeyboardModifiers keys;
      bool taken;
    } cases[] = {
        {"a plain drag", copy_or_move, Qt::NoModifier, true},
        {"Shift held: the source proposes a move", copy_or_move, Qt::ShiftModifier, true},
        {"Ctrl and Shift held: the source proposes a link", copy_or_move | Qt::LinkAction,
         Qt::ControlModifier | Qt::ShiftModifier, true},
        {"a source that offers only a move", Qt::MoveAction, Qt::NoModifier, false},
    };
    for (const auto& c : cases) {
      TForm1 form(Places());
      std::unique_ptr<QMimeData> mime(MimeOf({clean_}));
      std::vector<Qt::DropAction> answers;
      QVERIFY2(Drop(form, *mime, c.offered, c.keys, &answers) == c.taken, c.what);
      const std::vector<Qt::DropAction> copies(c.taken ? 3 : 0, Qt::CopyAction);
      QVERIFY2(answers == copies, c.what);
      QTRY_VERIFY(!form.Busy());
      QVERIFY2(form.LogFileName().empty() != c.taken, c.what);
    }
  }

  // A file URL may name the machine that holds the file. Only this machine's files are
  // checked; another's would otherwise pass for a local path of the same name.
  void fileUrlsOfOtherMachinesAreIgnored() {
    const auto on = [](const char* host, const std::string& path) {
      QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
      url.setHost(QString::fromUtf8(host));
      return url;
    };
    const std::string this_machine = QSysInfo::machineHostName().toUpper().toStdString();
    const QUrl remote = on("example.com", clean_);
    const struct {
      const char* what;
      QList<QUrl> urls;
      bool taken;
    } cases[] = {
        {"another machine's file alone", {remote}, false},
        {"another machine's file before a local one", {remote, on("", clean_)}, true},
        {"this machine as localhost", {on("localhost", clean_)}, true},
        {"this machine by its name", {on(this_machine.c_str(), clean_)}, true},
    };
    for (const auto& c : cases) {
      TForm1 form(Places());
      form.CheckBoxIncludeNormal->setChecked(true);
      QMimeData mime;
      mime.setUrls(c.urls);
      QVERIFY2(Drop(form, mime) == c.taken, c.what);
      QTRY_VERIFY(!form.Busy());
      if (!c.taken) {
        QVERIFY2(form.LogFileName().empty(), c.what);
        continue;
      }
      QVERIFY2(Slurp(form.LogFileName()) ==
                   Report("Файл " + clean_ + " - нет ошибок\r\n" + kCleanFileSummary),
               c.what);
    }
  }

  void progressShownWhileAFileIsRead() {
    ProbeForm form(Places());
    form.show();
    std::vector<std::tuple<QString, bool>> seen;
    form.on_window = [&](int) {
      seen.emplace_back(form.LabelCurFile->text(), form.ProgressBar1->isVisible());
    };
    std::unique_ptr<QMimeData> mime(MimeOf({clean_}));
    QVERIFY(Drop(form, *mime));
    QTRY_VERIFY(!form.Busy());
    QCOMPARE(seen.size(), std::size_t{4});  // one window per frame
    for (const auto& [file_text, bar_visible] : seen) {
      QCOMPARE(file_text, QString("Обрабатывается файл clean.dv"));
      QVERIFY(bar_visible);
    }
  }

  // A name too long for the window is cut in its middle with "…": the label keeps its start and
  // the name's end, stays inside the window and gives the whole text as its tool tip. The
  // report keeps the whole path.
  void longNamesAreElidedInTheMiddle() {
    const std::string long_path = Dir() + "/" + testing_ui::kLongName;
    Put(long_path, Slurp(clean_));
    for (const auto& c : testing_ui::NameCases(clean_, long_path)) {
      ProbeForm form(Places());
      form.show();
      form.CheckBoxIncludeNormal->setChecked(true);
      const QString whole =
          "Обрабатывается файл " + QFileInfo(QString::fromStdString(c.path)).fileName();
      QString shown;
      QString tip;
      QRect place;
      int text_width = 0;
      form.on_window = [&](int) {
        shown = form.LabelCurFile->text();
        tip = form.LabelCurFile->toolTip();
        place = form.LabelCurFile->geometry();
        text_width = form.LabelCurFile->fontMetrics().horizontalAdvance(shown);
      };
      std::unique_ptr<QMimeData> mime(MimeOf({c.path}));
      QVERIFY(Drop(form, *mime));
      QTRY_VERIFY(!form.Busy());

      QVERIFY2(shown.startsWith("Обрабатывается файл "), c.what);
      QVERIFY2(shown.endsWith(whole.right(8)), c.what);
      QVERIFY2(shown.contains(QChar(0x2026)) == c.elided, c.what);
      QVERIFY2(c.elided || shown == whole, c.what);
      QVERIFY2(tip == (c.elided ? whole : QString()), c.what);
      QVERIFY2(place.left() == 8 && place.left() + place.width() <= form.width() - 8, c.what);
      QVERIFY2(text_width <= place.width(), c.what);
      QVERIFY2(Slurp(form.LogFileName()) ==
                   Report("Файл " + c.path + " - нет ошибок\r\n" + kCleanFileSummary),
               c.what);
    }
  }

  // The boxes and labels are as large as their text needs, at their places and inside the
  // window: with the window's own font, and with a larger one set later.
  void elementsSizeToTheirText() {
    TForm1 form(Places());
    form.show();
    QFont larger = form.font();
    larger.setPointSize(11);
    for (const QFont& font : {form.font(), larger}) {
      form.setFont(font);
      const struct {
        QWidget* element;
        QPoint place;
      } elements[] = {
          {form.Label1, {8, 8}},
          {form.Label2, {8, 24}},
          {form.Label3, {8, 40}},
          {form.CheckBoxIncludeNormal, {8, 72}},
          {form.CheckBoxDetailed, {8, 96}},
          {form.CheckBoxFileSize, {8, 120}},
      };
      for (const auto& e : elements) {
        const QByteArray what = QString("%1 at %2 points")
                                    .arg(e.element->property("text").toString())
                                    .arg(font.pointSize())
                                    .toUtf8();
        QVERIFY2(e.element->pos() == e.place, what);
        QVERIFY2(e.element->width() >= e.element->sizeHint().width(), what);
        QVERIFY2(e.element->height() >= e.element->sizeHint().height(), what);
        QVERIFY2(e.element->x() + e.element->width() <= form.width() - 8, what);
      }
    }
  }

  // The language box speaks the window's language at once, moves no element of the form, and
  // is saved with the options; the next window opens in it.
  void languageChosenAtOnceAndSaved() {
    {
      TForm1 form(Places());
      form.show();
      QCOMPARE(form.ComboBoxLanguage->currentText(), QString("Русский"));
      QCOMPARE(form.ComboBoxLanguage->geometry(), QRect(370, 70, 100, 22));
      const QPoint boxes = form.CheckBoxFileSize->pos();
      form.ComboBoxLanguage->setCurrentIndex(form.ComboBoxLanguage->findData("en"));
      QCOMPARE(form.Label1->text(), QString("Drop files on the window to check them."));
      QCOMPARE(form.Label2->text(),
               QString("The program's folder will get a file quorvel-<date-time>.log"));
      QCOMPARE(form.CheckBoxIncludeNormal->text(),
               QString("Include files without errors in the report?"));
      QCOMPARE(form.CheckBoxFileSize->pos(), boxes);
      QVERIFY(form.CheckBoxIncludeNormal->x() + form.CheckBoxIncludeNormal->width() <=
              form.ComboBoxLanguage->x());
      QVERIFY(form.close());
    }
    QCOMPARE(QString::fromStdString(settings::LoadLanguage(Dir())), QString("en"));
    {
      check::SetLanguage(settings::LoadLanguage(Dir()));  // as the program starts
      TForm1 form(Places());
      QCOMPARE(form.ComboBoxLanguage->currentText(), QString("English"));
      QCOMPARE(form.CheckBoxDetailed->text(),
               QString("Include the errors' details in the report?"));
      form.ComboBoxLanguage->setCurrentIndex(form.ComboBoxLanguage->findData("ru"));
      QCOMPARE(form.CheckBoxDetailed->text(), QString("Включать в отчет детали ошибок?"));
      QVERIFY(form.close());
    }
    QCOMPARE(QString::fromStdString(settings::LoadLanguage(Dir())), QString("ru"));
  }

  // The window shows an icon of its own, in every size a desktop asks for, and "DV quorvel" as
  // its icon text.
  void windowHasItsOwnIcon() {
    TForm1 form(Places());
    const QIcon icon = form.windowIcon();
    QVERIFY(!icon.isNull());
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
      QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
               qPrintable(QString::number(size)));
    }
    QCOMPARE(form.windowIconText(), QString("DV quorvel"));
  }

  void optionsChangedDuringARunApplyFromTheirNextUse() {
    ProbeForm form(Places());
    form.CheckBoxDetailed->setChecked(true);
    form.CheckBoxIncludeNormal->setChecked(false);
    form.on_window = [&](int call) {
      if (call != 2) return;  // damaged frame 1 has just been reported
      form.CheckBoxDetailed->click();
      form.CheckBoxIncludeNormal->click();
    };
    std::unique_ptr<QMimeData> mime(MimeOf({damaged_, clean_}));
    QVERIFY(Drop(form, *mime));
    QTRY_VERIFY(!form.Busy());
    const std::string log = Slurp(form.LogFileName());
    QCOMPARE(log.substr(0, log.find("\r\n\r\n") + 2),
             Report("Файл " + damaged_ + "\r\n" + DamagedLine(1, true) + DamagedLine(3, false) +
                    "Файл " + clean_ + " - нет ошибок\r\n"));
  }

  void dropDuringARunIsCheckedAfterItsSummary() {
    ProbeForm form(Places());
    std::vector<std::string> logs;
    bool previous_log_complete = true;
    std::unique_ptr<QMimeData> second(MimeOf({clean_}));
    form.on_window = [&](int call) {
      if (logs.empty() || logs.back() != form.LogFileName()) {
        if (!logs.empty()) {
          previous_log_complete &= Slurp(logs.back()).find(Report("ИТОГО")) != std::string::npos;
        }
        logs.push_back(form.LogFileName());
      }
      if (call == 1) {
        // Delivered when the run lets events through, as a drop from the desktop would be.
        PostDrop(form, *second);
      }
    };
    std::unique_ptr<QMimeData> first(MimeOf({damaged_, damaged_}));
    QVERIFY(Drop(form, *first));
    QTRY_VERIFY(!form.Busy());

    QVERIFY(!form.nested);
    QCOMPARE(logs.size(), std::size_t{2});
    QVERIFY(previous_log_complete);
    const std::string first_log = Slurp(logs[0]);
    const std::string second_log = Slurp(logs[1]);
    QVERIFY(first_log.find(Report("2 файлов. Из них 2 содержат ошибки")) != std::string::npos);
    QCOMPARE(second_log, Report(kCleanFileSummary));
  }

  // A close during a run: the options are saved at once, the title says that the program is
  // closing and further drops are refused; the drop that waited behind the run is still
  // checked, and the options are saved once more before the window closes after it, so a box
  // changed after the close is kept.
  void closeDuringARunChecksTheWaitingDropThenCloses() {
    ProbeForm form(Places());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    std::vector<std::string> logs;
    std::string saved_at_close;
    bool shown_after_close = true;
    bool closing_title = true;
    std::unique_ptr<QMimeData> waiting(MimeOf({clean_}));
    std::unique_ptr<QMimeData> late(MimeOf({damaged_}));
    form.on_window = [&](int call) {
      if (logs.empty() || logs.back() != form.LogFileName()) logs.push_back(form.LogFileName());
      if (call == 1) {
        PostDrop(form, *waiting);  // taken while the run lets events through
      } else if (call == 2) {
        form.CheckBoxFileSize->setChecked(true);
        form.close();
        saved_at_close = SettingsText();
        form.CheckBoxIncludeNormal->setChecked(true);  // used from now on, and kept
        PostDrop(form, *late);                         // refused: the program is closing
      } else {
        shown_after_close &= form.isVisible();
        closing_title &= form.windowTitle() ==
                         QString::fromUtf8("DV quorvel " QUORVEL_VERSION " — завершается…");
      }
    };
    std::unique_ptr<QMimeData> mime(MimeOf({damaged_, clean_}));
    QVERIFY(Drop(form, *mime));
    QTRY_VERIFY(!form.isVisible());

    QVERIFY(!form.Busy());
    QCOMPARE(saved_at_close, std::string("[common]\nincludenormal=0\ndetailed=1\nfilesize=1\n"));
    QCOMPARE(SettingsText(), std::string("[common]\nincludenormal=1\ndetailed=1\nfilesize=1\n"));
    QVERIFY(shown_after_close);
    QVERIFY(closing_title);
    // Two runs: the one the close met and the drop that waited; the late drop never ran.
    QCOMPARE(logs.size(), std::size_t{2});
    QVERIFY(Slurp(logs[0]).find(Report("2 файлов. Из них 1 содержат ошибки")) != std::string::npos);
    QCOMPARE(Slurp(logs[1]),
             Report("Файл " + clean_ + " - нет ошибок\r\nФайл " + clean_ +
                    ". Длительность - 4 кадров (00:00:00:04)\r\n" + kCleanFileSummary));
  }

  // The window is closed during a run whose report then cannot be written: the options are
  // saved at the close, the user is told once why the report stopped over the window, the
  // lines written before stay and no part of the line that failed, and the window closes once
  // the box is dismissed. (A log's folder moved away meanwhile takes the rest of the report
  // with it: the log is held open.)
  void closeDuringARunWhoseReportFails() {
    const std::string logs = Dir() + "/logs";
    std::optional<FullDisk> full_disk;
    const struct {
      const char* what;
      std::size_t room;  // what the disk still takes
    } cases[] = {
        {"the disk fills up after the lines so far", 0},
        {"the disk fills up inside the next line", 7},
    };
    for (const auto& c : cases) {
      QVERIFY(QDir().mkpath(QString::fromStdString(logs)));
      BoxCatcher boxes;
      ProbeForm form(FormPlaces{Dir(), logs, &clock_});
      form.show();
      bool window_under_box = false;
      boxes.while_shown = [&] { window_under_box = form.isVisible(); };
      std::string saved_at_close;
      std::string before;
      form.on_window = [&](int call) {
        if (call != 2) return;  // damaged frame 1 has just been reported
        form.CheckBoxIncludeNormal->setChecked(true);
        form.close();
        saved_at_close = SettingsText();
        before = Slurp(form.LogFileName());
        full_disk.emplace(before.size() + c.room);
      };
      std::unique_ptr<QMimeData> mime(MimeOf({damaged_, clean_}));
      QVERIFY(Drop(form, *mime));
      QTRY_VERIFY(!form.Busy());
      full_disk.reset();

      QVERIFY2(window_under_box, c.what);
      QVERIFY2(!form.isVisible(), c.what);
      QVERIFY2(saved_at_close == "[common]\nincludenormal=1\ndetailed=1\nfilesize=0\n", c.what);
      QVERIFY2(SettingsText() == saved_at_close, c.what);
      QVERIFY2(before == Report("Файл " + damaged_ + "\r\n" + DamagedLine(1, true)), c.what);
      QVERIFY2(Slurp(form.LogFileName()) == before, c.what);
      QTest::qWait(20);  // time for a box that should not come
      QCOMPARE(boxes.seen.size(), std::size_t{1});
      QCOMPARE(boxes.seen[0].title, QString("DV quorvel"));
      QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
      QCOMPARE(boxes.seen[0].text,
               QString::fromStdString(form.LogFileName() + ": File too large."));
      cleanup();
    }
  }

  void settingsLoadedAtCreationAndSavedAtClose() {
    for (const auto& c : KeptOptionsCases("\n")) {
      cleanup();
      if (!c.settings.empty()) Put(settings::SettingsPath(Dir()), c.settings);
      TForm1 form(Places());
      QCOMPARE(form.CheckBoxIncludeNormal->isChecked(), c.include_clean);
      QCOMPARE(form.CheckBoxDetailed->isChecked(), c.detailed);
      QCOMPARE(form.CheckBoxFileSize->isChecked(), c.duration);
      form.show();
      form.CheckBoxDetailed->click();
      QVERIFY(form.close());
      const check::CheckOptions saved = settings::LoadOptions(Dir());
      QCOMPARE(saved.include_clean, c.include_clean);
      QCOMPARE(saved.detailed, !c.detailed);
      QCOMPARE(saved.duration, c.duration);
    }
  }

  void errorsReachTheUserAndTheProgramGoesOn() {
    // The report's folder takes no file: the run ends as it begins, before any file is read,
    // and the general handler tells why.
    {
      BoxCatcher boxes;
      const std::string missing = Dir() + "/missing";
      TForm1 form(FormPlaces{Dir(), missing, &clock_});
      std::unique_ptr<QMimeData> mime(MimeOf({damaged_}));
      QVERIFY(Drop(form, *mime));
      QTRY_VERIFY(!form.Busy());
      QTRY_COMPARE(boxes.seen.size(), std::size_t{1});
      QCOMPARE(boxes.seen[0].title, QString("DV quorvel"));
      QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
      QCOMPARE(boxes.seen[0].text,
               QString::fromStdString(missing + ": No such file or directory."));
      QVERIFY(form.ProgressBar1->isHidden());
      QCOMPARE(form.LabelCurFile->text(), QString());
    }
    // The settings cannot be written at close: told once, and the window closes anyway.
    {
      QVERIFY(QDir().mkpath(QString::fromStdString(settings::SettingsPath(Dir()))));
      BoxCatcher boxes;
      TForm1 form(Places());
      form.show();
      form.close();
      QVERIFY(!form.isVisible());
      QCOMPARE(boxes.seen.size(), std::size_t{1});
      QCOMPARE(boxes.seen[0].text,
               QString::fromStdString("Unable to write to " + settings::SettingsPath(Dir()) + "."));
      QVERIFY(QDir().rmdir(QString::fromStdString(settings::SettingsPath(Dir()))));
    }
  }

  // Memory runs out in the middle of a file: the run ends there as for a failed report, the
  // error box says why in words, and the next drop is checked as ever.
  void outOfMemoryEndsTheRunWithABox() {
    BoxCatcher boxes;
    ProbeForm form(Places());
    form.show();
    form.on_window = [](int call) {
      if (call == 2) throw std::bad_alloc();
    };
    std::unique_ptr<QMimeData> mime(MimeOf({damaged_, clean_}));
    QVERIFY(Drop(form, *mime));
    QTRY_VERIFY(!form.Busy());
    QTRY_COMPARE(boxes.seen.size(), std::size_t{1});
    QCOMPARE(boxes.seen[0].title, QString("DV quorvel"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.seen[0].text, QString("Недостаточно памяти."));
    QVERIFY(!form.ProgressBar1->isHidden());
    QCOMPARE(form.LabelCurFile->text(), QString("Обрабатывается файл damaged.dv"));
    QCOMPARE(form.Totals().FramesTotal, 2);

    form.on_window = nullptr;
    QVERIFY(Drop(form, *mime));
    QTRY_VERIFY(!form.Busy());
    QCOMPARE(form.Totals().FramesTotal, 8);
    QCOMPARE(boxes.seen.size(), std::size_t{1});
  }

  // A FIFO at settings.ini: the window opens at once with the default options, and the save
  // at its close is told as a failed write and leaves the FIFO alone.
  void settingsThatAreAFifo() {
    const std::string path = settings::SettingsPath(Dir());
    QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    {
      BoxCatcher boxes;
      TForm1 form(Places());
      QVERIFY(!form.CheckBoxIncludeNormal->isChecked());
      QVERIFY(form.CheckBoxDetailed->isChecked());
      form.show();
      form.close();
      QVERIFY(!form.isVisible());
      QCOMPARE(boxes.seen.size(), std::size_t{1});
      QCOMPARE(boxes.seen[0].text, QString::fromStdString("Unable to write to " + path + "."));
    }
    struct stat st {};
    QCOMPARE(::lstat(path.c_str(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
  }

  void openFailureBox() {
    BoxCatcher boxes;
    TForm1 form(Places());
    form.ShowError(check::InputFault::kNotOpened, "/x/clip.dv",
                   std::make_error_code(std::errc::permission_denied));
    QCOMPARE(boxes.seen.size(), std::size_t{1});
    QCOMPARE(boxes.seen[0].title, QString("Error"));
    QCOMPARE(boxes.seen[0].text, QString("Не удалось открыть входной файл"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
