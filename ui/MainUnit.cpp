// TForm1 with Qt: the elements at the places of the form, the drags it takes, the sizes of its
// elements, and the widgets it gives ui::FormLogic.
#include "ui/MainUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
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

#include "ui/results_panel.h"

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The width an element has right of its place, up to the window's margin.
int Room(const QWidget* element) {
  return element->parentWidget()->width() - element->x() - ui::kMargin;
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

QLabel* MakeLabel(QWidget* parent, const ui::Element& place) {
  auto* label = new QLabel(parent);
  label->move(place.left, place.top);
  SetCaption(label, QString::fromUtf8(check::Tr(place.text)));
  return label;
}

QProgressBar* MakeBar(QWidget* parent, const ui::Element& place) {
  auto* bar = new QProgressBar(parent);
  bar->setGeometry(place.left, place.top, place.width, place.height);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->hide();
  return bar;
}

QCheckBox* MakeCheckBox(QWidget* parent, const ui::Element& place) {
  auto* box = new QCheckBox(QString::fromUtf8(check::Tr(place.text)), parent);
  box->move(place.left, place.top);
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

TForm1::TForm1() : TForm1(ProgramFormPlaces()) {}

TForm1::TForm1(FormPlaces places) : ui::FormLogic(*this, std::move(places)) {
  CreateElements();
  FormCreate();
}

// The results view goes first: it shows the results of ui::FormLogic, a base destroyed before
// QWidget's destructor would delete its children.
TForm1::~TForm1() { delete results_view_; }

void TForm1::CreateElements() {
  setWindowTitle(QString::fromUtf8(ui::kForm1.text));
  setWindowIcon(ProgramIcon());
  setWindowIconText(QString::fromUtf8(kApplicationTitle));
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  setFont(font);
  move(ui::kForm1.left, ui::kForm1.top);
  setFixedSize(ui::kForm1.width, ui::kForm1.height);
  // Each is placed as the form has it and sized to its text; the boxes follow the bar in the
  // tab order.
  MakeElements([this](const ui::Element& place) { return MakeLabel(this, place); },
               [this](const ui::Element& place) { return MakeBar(this, place); },
               [this](const ui::Element& place) { return MakeCheckBox(this, place); });
  setTabOrder(CheckBoxIncludeNormal, CheckBoxDetailed);
  setTabOrder(CheckBoxDetailed, CheckBoxFileSize);
  CreateLanguageBox();
}

void TForm1::CreateLanguageBox() {
  ComboBoxLanguage = new QComboBox(this);
  ComboBoxLanguage->setGeometry(ui::kComboBoxLanguage.left, ui::kComboBoxLanguage.top,
                                ui::kComboBoxLanguage.width, ui::kComboBoxLanguage.height);
  ComboBoxLanguage->setAccessibleName(QStringLiteral("Language"));
  for (const std::string_view language : check::Languages()) {
    ComboBoxLanguage->addItem(FromUtf8(check::LanguageName(language)), FromUtf8(language));
  }
  ComboBoxLanguage->setCurrentIndex(ComboBoxLanguage->findData(FromUtf8(check::CurrentLanguage())));
  setTabOrder(CheckBoxFileSize, ComboBoxLanguage);
  connect(ComboBoxLanguage, &QComboBox::currentIndexChanged, this, [this](int index) {
    ChooseLanguage(ComboBoxLanguage->itemData(index).toString().toStdString());
  });
}

void TForm1::FormCreate() {
  setAcceptDrops(true);
  ui::FormLogic::FormCreate();
}

// --- Drops -------------------------------------------------------------------------------

bool TForm1::CanTake(const QDropEvent* event) const {
  return !CloseRequested() && OffersCopy(event) && !LocalPaths(event->mimeData()).empty();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) { AnswerDrag(event, CanTake(event)); }

void TForm1::dragMoveEvent(QDragMoveEvent* event) { AnswerDrag(event, CanTake(event)); }

void TForm1::dropEvent(QDropEvent* event) {
  AnswerDrag(event, OffersCopy(event) && Drop(LocalPaths(event->mimeData())));
}

void TForm1::closeEvent(QCloseEvent* event) { event->setAccepted(CloseQuery()); }

// --- Sizes -------------------------------------------------------------------------------

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window's own font is set before its elements exist.
  if (event->type() != QEvent::FontChange || Label1 == nullptr) return;
  // The children have their new font by now: each is sized to its text again, and a cut
  // caption cut anew from its whole text.
  for (QLabel* label : Labels()) SetCaption(label, WholeCaption(label));
  for (QCheckBox* box : Boxes()) SizeToText(box);
}

// --- ui::FormWidgets -----------------------------------------------------------------------

void TForm1::ShowCaption(ui::Caption label, std::string_view text) {
  SetCaption(Of(label), FromUtf8(text));
}

void TForm1::ShowBar(bool visible) { ProgressBar1->setVisible(visible); }

void TForm1::SetBarPosition(int percent) { ProgressBar1->setValue(percent); }

bool TForm1::IsTicked(ui::Option box) const { return Of(box)->isChecked(); }

void TForm1::SetTicked(ui::Option box, bool ticked) { Of(box)->setChecked(ticked); }

void TForm1::ShowStopBox(std::string_view caption, std::string_view text) {
  QMessageBox box(QMessageBox::Critical, FromUtf8(caption), FromUtf8(text), QMessageBox::Ok);
  box.exec();
}

void TForm1::ProcessEvents() { QCoreApplication::processEvents(); }

void TForm1::ShowTitle(std::string_view title) { setWindowTitle(FromUtf8(title)); }

void TForm1::PostRun() {
  QTimer::singleShot(0, this, [this] { RunNext(); });
}

void TForm1::DestroyForm() { close(); }

void TForm1::ShowFixedTexts() {
  SetCaption(Label1, QString::fromUtf8(check::Tr(ui::kLabel1.text)));
  SetCaption(Label3, QString::fromUtf8(check::Tr(ui::kLabel3.text)));
  const std::pair<QCheckBox*, const ui::Element*> boxes[] = {
      {CheckBoxIncludeNormal, &ui::kCheckBoxIncludeNormal},
      {CheckBoxDetailed, &ui::kCheckBoxDetailed},
      {CheckBoxFileSize, &ui::kCheckBoxFileSize}};
  for (const auto& [box, place] : boxes) {
    box->setText(QString::fromUtf8(check::Tr(place->text)));
    SizeToText(box);
  }
  if (results_view_ != nullptr) results_view_->ShowTexts();
}

// --- The results view ----------------------------------------------------------------------

namespace {

// The window with the results view: the form's elements above it as they were, the view
// filling the rest, and the window resizable from then on, never narrower than the form.
constexpr int kResultsWidth = 900;
constexpr int kResultsHeight = 520;
constexpr int kResultsMinimumHeight = 380;

}  // namespace

void TForm1::ShowResults(const ui::Results& results) {
  if (results_view_ == nullptr) {
    if (!results.AnyRun()) return;
    results_view_ = new ResultsPanel(this, *this);
    setMinimumSize(ui::kForm1.width, ui::kForm1.height + kResultsMinimumHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(std::max(width(), kResultsWidth), ui::kForm1.height + kResultsHeight);
    results_view_->setGeometry(0, ui::kForm1.height, width(), height() - ui::kForm1.height);
    results_view_->show();
  }
  results_view_->Show(results);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (results_view_ != nullptr) {
    results_view_->setGeometry(0, ui::kForm1.height, width(), height() - ui::kForm1.height);
  }
}
