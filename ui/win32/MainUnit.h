// The main window TForm1 drawn with the Windows API itself: the window and its elements, the
// drop target (WM_DROPFILES), the fonts and sizes of its elements, and the application's general
// error handler. What it shows and does lives in ui::FormLogic, which the Qt window shares; this
// wires the Windows controls to it. One check run per drop, on the window's thread.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <exception>
#include <map>
#include <memory>
#include <string>

#include "ui/form_elements.h"
#include "ui/form_logic.h"

class ResultsPanel;

// Shows the message of an error that reached the application before it had a window:
// captioned with the application title, stop icon, "." added when the message's last character
// sorts after ".". Returns when the user dismisses it.
void ApplicationShowException(const std::exception& error);

// TForm1, Form1, FormCreate, WMDropFiles and the element names are the form's own names.
class TForm1 : public ui::FormElements<HWND, HWND, HWND>,
               private ui::FormWidgets,
               public ui::FormLogic {
 public:
  TForm1();
  explicit TForm1(FormPlaces places);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  ~TForm1() override;

  HWND Handle() const { return Form1; }
  // The language box, which the form's own elements know nothing of.
  HWND ComboBoxLanguage = nullptr;
  // The results view, once the first check began; null before.
  ResultsPanel* ResultsView() const { return results_view_.get(); }
  // The window has not been closed yet.
  bool Open() const { return Form1 != nullptr; }

  // Posted to itself: the run of the oldest waiting drop.
  static constexpr UINT kRunMessage = WM_APP + 1;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateElements();
  // The language box, beside the form's own elements: its choice is spoken at once.
  void CreateLanguageBox();
  // The language box's choice.
  void WMCommand(WPARAM wparam, LPARAM lparam);
  // Gives the elements `font` and sizes them to their text with it.
  void SetElementsFont(HFONT font);
  // Gives `label` the caption `text`, cut in its middle with "…" when it is wider than the
  // label; FitCaption() fits it again after a change of font.
  void SetCaption(HWND label, std::string_view text);
  void FitCaption(HWND label);
  void FormCreate();
  // Takes the paths of a drop and releases its handle; the run follows once this returns.
  void WMDropFiles(HDROP drop);
  // The window's close button, Alt+F4 or the system menu.
  void WMClose();
  // The results view below the form's elements, filling the rest of the window.
  void PlaceResults();

  // ui::FormWidgets.
  void ShowCaption(ui::Caption label, std::string_view text) override {
    SetCaption(Of(label), text);
  }
  void ShowBar(bool visible) override { ::ShowWindow(ProgressBar1, visible ? SW_SHOWNA : SW_HIDE); }
  void SetBarPosition(int percent) override;
  bool IsTicked(ui::Option box) const override {
    return ::SendMessageW(Of(box), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  void SetTicked(ui::Option box, bool ticked) override {
    ::SendMessageW(Of(box), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  // Owned by the window.
  void ShowStopBox(std::string_view caption, std::string_view text) override;
  // Dispatches the messages waiting in the thread's queue.
  void ProcessEvents() override;
  void ShowTitle(std::string_view title) override;
  void PostRun() override { ::PostMessageW(Form1, kRunMessage, 0, 0); }
  void DestroyForm() override { ::DestroyWindow(Form1); }
  std::string OsErrorText(std::error_code code) const override;
  void ShowFixedTexts() override;
  void ShowResults(const ui::Results& results) override;

  HWND Form1 = nullptr;
  HFONT font_ = nullptr;           // the form's font, made and deleted by the window
  HFONT elements_font_ = nullptr;  // the font the elements have now: font_, or a WM_SETFONT's
  std::map<HWND, std::wstring> captions_;  // each label's whole caption
  std::unique_ptr<ResultsPanel> results_view_;
};

// Handles the messages of the thread until `form` is closed.
void RunMessageLoop(const TForm1& form);
