// TForm1: the window's elements and handlers, the ProgressDisplay and CheckOptions it gives the
// check run, and how drops and closes are ordered around a run.
#include "ui/MainUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <new>
#include <optional>

#include "check/program_dir.h"
#include "ui/settings.h"

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The text the user is shown for an error that reached the window.
QString ErrorText(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return FromUtf8(kOutOfMemoryText);
  return QString::fromLocal8Bit(error.what());
}

// Elements keep this far from the window's right edge, as from its left one.
constexpr int kMargin = 8;

// The width an element has right of its place, up to the window's margin.
int Room(const QWidget* element) {
  return element->parentWidget()->width() - element->x() - kMargin;
}

// An element as large as its text needs with the font it has now, at its place; never past
// the window's margin.
void SizeToText(QWidget* element) {
  const QSize wanted = element->sizeHint();
  element->resize(std::min(wanted.width(), Room(element)), wanted.height());
}

// A caption wider than the room right of its label is cut in its middle with "…", which keeps
// its start and a file name's end with the extension rather than stopping mid-letter at the
// window's edge; the whole text is then the label's tool tip. The labels size themselves to
// their text.
void SetCaption(QLabel* label, const QString& text) {
  const QString shown = label->fontMetrics().elidedText(text, Qt::ElideMiddle, Room(label));
  label->setText(shown);
  label->setToolTip(shown == text ? QString() : text);
  SizeToText(label);
}

// A label's whole caption, also where SetCaption had to cut it.
QString WholeCaption(const QLabel* label) {
  return label->toolTip().isEmpty() ? label->text() : label->toolTip();
}

QLabel* MakeLabel(QWidget* parent, int left, int top, const QString& text) {
  auto* label = new QLabel(parent);
  label->move(left, top);
  SetCaption(label, text);
  return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, int left, int top, const QString& text) {
  auto* box = new QCheckBox(text, parent);
  box->move(left, top);
  SizeToText(box);
  return box;
}

// Taken only as a copy: a source told that its files were moved may delete them. A source
// that cannot leave its files in place is refused.
bool OffersCopy(const QDropEvent* event) {
  return event->possibleActions().testFlag(Qt::CopyAction);
}

void AnswerDrag(QDropEvent* event, bool take) {
  if (take) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

// The program's icon in the sizes desktops ask for, made from ui/icons/quorvel.svg.
QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/quorvel-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

// A file URL names a file of this machine when it has no host, "localhost", or the machine's
// own name, as some desktops put it. QUrl makes any other host a "//host/path" that a POSIX
// system reads as the local "/host/path", so another machine's file would be checked as
// whatever lies there, or counted as a missing one.
bool IsFileOfThisMachine(const QUrl& url) {
  if (!url.isLocalFile()) return false;
  const QString host = url.host();
  return host.isEmpty() || host == QLatin1String("localhost") ||
         host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

// The local files a drag carries, in its order, as the file system names them.
std::vector<std::string> LocalPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (QUrl url : mime->urls()) {
    if (!IsFileOfThisMachine(url)) continue;
    url.setHost(QString());
    paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

}  // namespace

void ApplicationShowException(const QString& message) {
  QString text = message;
  if (!text.isEmpty() && text.back() > QLatin1Char('.')) text += QLatin1Char('.');
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text,
                  QMessageBox::Ok);
  box.exec();
}

TForm1::TForm1() : TForm1(FormPlaces{check::ProgramDir(), check::ProgramDir(), nullptr}) {}

TForm1::TForm1(FormPlaces places)
    : places_(std::move(places)),
      run_(places_.log_dir, *this, *this, places_.clock ? *places_.clock : system_clock_) {
  CreateElements();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateElements() {
  setWindowTitle(QString::fromUtf8(kFormTitle));
  setWindowIcon(ProgramIcon());
  setWindowIconText(QString::fromUtf8(kApplicationTitle));
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  setFont(font);
  move(213, 158);
  setFixedSize(478, 228);

  // In the form's order; the bar first in the tab order, the boxes after it. Each is placed
  // as the form has it and sized to its text.
  Label1 = MakeLabel(this, 8, 8, "Для проверки бросайте файлы на окно программы.");
  Label2 = MakeLabel(this, 8, 24, "В каталоге программы будет файл quorvel-<дата-время>.log");
  LabelCurFile = MakeLabel(this, 8, 152, "CurFile");
  LabelFrameNum = MakeLabel(this, 8, 176, "Статус");
  Label3 = MakeLabel(this, 8, 40, "в нем будут результаты проверки");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setGeometry(8, 200, 457, 16);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();
  CheckBoxIncludeNormal = MakeCheckBox(this, 8, 72, "Включать в отчет файлы без ошибок?");
  CheckBoxDetailed = MakeCheckBox(this, 8, 96, "Включать в отчет детали ошибок?");
  CheckBoxFileSize = MakeCheckBox(this, 8, 120, "Включать в отчет размер файла");
  setTabOrder(CheckBoxIncludeNormal, CheckBoxDetailed);
  setTabOrder(CheckBoxDetailed, CheckBoxFileSize);
}

void TForm1::FormCreate() {
  setAcceptDrops(true);
  SetCaption(LabelCurFile, QString());
  SetCaption(LabelFrameNum, QString());
  const check::CheckOptions options = settings::LoadOptions(places_.settings_dir);
  CheckBoxIncludeNormal->setChecked(options.include_clean);
  CheckBoxDetailed->setChecked(options.detailed);
  CheckBoxFileSize->setChecked(options.duration);
  // The elements now show the idle window; a run's first Flush compares against this.
  shown_ = Display{};
  wanted_ = shown_;
}

void TForm1::FormClose() { settings::SaveOptions(places_.settings_dir, Options()); }

check::CheckOptions TForm1::Options() const {
  check::CheckOptions options;
  options.include_clean = CheckBoxIncludeNormal->isChecked();
  options.detailed = CheckBoxDetailed->isChecked();
  options.duration = CheckBoxFileSize->isChecked();
  return options;
}

// --- Drops -------------------------------------------------------------------------------

bool TForm1::CanTake(const QDropEvent* event) const {
  return !queue_.CloseRequested() && OffersCopy(event) && !LocalPaths(event->mimeData()).empty();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) { AnswerDrag(event, CanTake(event)); }

void TForm1::dragMoveEvent(QDragMoveEvent* event) { AnswerDrag(event, CanTake(event)); }

void TForm1::dropEvent(QDropEvent* event) {
  AnswerDrag(event, OffersCopy(event) && queue_.Drop(LocalPaths(event->mimeData())));
}

void TForm1::ScheduleRun() {
  QTimer::singleShot(0, this, [this] { queue_.RunNext(); });
}

void TForm1::WMDropFiles(const std::vector<std::string>& paths) {
  last_flush_ = {};
  last_events_ = {};
  std::optional<QString> failure;
  try {
    run_.Run(paths);
  } catch (const std::exception& error) {
    failure = ErrorText(error);
  }
  Flush();
  if (failure) ApplicationShowException(*failure);
}

// --- Close -------------------------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* event) {
  if (closing_ || queue_.RequestClose()) {
    closing_ = true;
    event->accept();
  } else {
    // Handled while the run lets events through: it and the drops waiting behind it are
    // checked with the window shown, and the queue closes the window after the last.
    setWindowTitle(QString::fromUtf8(kClosingTitle));
    event->ignore();
  }
}

// --- Sizes -------------------------------------------------------------------------------

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window's own font is set before its elements exist.
  if (event->type() != QEvent::FontChange || Label1 == nullptr) return;
  // The children have their new font by now: each is sized to its text again, and a cut
  // caption cut anew from its whole text.
  for (QLabel* label : {Label1, Label2, LabelCurFile, LabelFrameNum, Label3}) {
    SetCaption(label, WholeCaption(label));
  }
  for (QCheckBox* box : {CheckBoxIncludeNormal, CheckBoxDetailed, CheckBoxFileSize}) {
    SizeToText(box);
  }
}

void TForm1::SaveOptions() {
  try {
    FormClose();
  } catch (const std::exception& error) {
    // Told once; the window closes all the same rather than trap the user in it.
    ApplicationShowException(ErrorText(error));
  }
}

void TForm1::CloseWindow() {
  closing_ = true;
  close();
}

// --- ProgressDisplay ---------------------------------------------------------------------

void TForm1::SetCurrentFileText(std::string_view text) { wanted_.file_text = text; }

void TForm1::SetStatusText(std::string_view text) { wanted_.status_text = text; }

void TForm1::ShowProgress(bool visible) {
  wanted_.progress_visible = visible;
  // A file begins or a path ends: shown at once, not at the next repaint slot.
  Flush();
}

void TForm1::SetProgress(std::int64_t percent) {
  wanted_.progress = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

void TForm1::HandlePendingEvents() {
  // A window of a file in the page cache takes some tens of microseconds; asking the display
  // server for events after each one would cost more than the check itself.
  const auto now = std::chrono::steady_clock::now();
  if (now - last_events_ < kEventInterval) return;
  last_events_ = now;
  if (now - last_flush_ >= kRepaintInterval) Flush();
  QCoreApplication::processEvents();
}

void TForm1::ShowError(std::string_view text, std::string_view /*path*/,
                       std::error_code /*os_error*/) {
  Flush();
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), FromUtf8(text), QMessageBox::Ok);
  box.exec();
}

void TForm1::Flush() {
  last_flush_ = std::chrono::steady_clock::now();
  if (wanted_.file_text != shown_.file_text) SetCaption(LabelCurFile, FromUtf8(wanted_.file_text));
  if (wanted_.status_text != shown_.status_text) {
    SetCaption(LabelFrameNum, FromUtf8(wanted_.status_text));
  }
  if (wanted_.progress != shown_.progress) ProgressBar1->setValue(wanted_.progress);
  if (wanted_.progress_visible != shown_.progress_visible) {
    ProgressBar1->setVisible(wanted_.progress_visible);
  }
  shown_ = wanted_;
}
