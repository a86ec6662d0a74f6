// The main window TForm1 drawn with Qt: its elements, the drags it takes, and its sizes. What it
// shows and does lives in ui::FormLogic; this wires Qt's widgets to it. One check run per drop,
// on the window's thread.
#pragma once

#include <QWidget>

#include "ui/form_elements.h"
#include "ui/form_logic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class ResultsPanel;

// TForm1, FormCreate and the element names are the form's own names.
class TForm1 : public QWidget,
               public ui::FormElements<QLabel*, QProgressBar*, QCheckBox*>,
               private ui::FormWidgets,
               public ui::FormLogic {
  Q_OBJECT

 public:
  // The language box, which the form's own elements know nothing of.
  QComboBox* ComboBoxLanguage = nullptr;

  TForm1();
  explicit TForm1(FormPlaces places);
  ~TForm1() override;

  // The results view, once the first check began; null before.
  ResultsPanel* ResultsView() const { return results_view_; }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateElements();
  // The language box, beside the form's own elements: its choice is spoken at once.
  void CreateLanguageBox();
  void FormCreate();
  // A drag the window would take now: it holds local files and can be copied, and the
  // program is not closing.
  bool CanTake(const QDropEvent* event) const;

  // ui::FormWidgets.
  void ShowCaption(ui::Caption label, std::string_view text) override;
  void ShowBar(bool visible) override;
  void SetBarPosition(int percent) override;
  bool IsTicked(ui::Option box) const override;
  void SetTicked(ui::Option box, bool ticked) override;
  void ShowStopBox(std::string_view caption, std::string_view text) override;
  void ProcessEvents() override;
  void ShowTitle(std::string_view title) override;
  void PostRun() override;
  void DestroyForm() override;
  void ShowFixedTexts() override;
  void ShowResults(const ui::Results& results) override;

  ResultsPanel* results_view_ = nullptr;
};
