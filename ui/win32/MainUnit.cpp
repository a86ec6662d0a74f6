// TForm1 on Windows: the window and its elements at the places of the form, its messages, the
// fonts and sizes of its elements, and the widgets it gives ui::FormLogic.
#include "ui/win32/MainUnit.h"

#include <commctrl.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/wide.h"
#include "ui/middle_cut.h"
#include "ui/win32/results_panel.h"

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
// The program's icon in its resources (quorvel.rc).
constexpr wchar_t kIconName[] = L"QUORVEL";

std::wstring Wide(std::string_view utf8) { return check::os::Widen(utf8); }

// The heights of the form's labels and boxes, which a larger font makes taller.
constexpr int kLabelHeight = ui::kLabel1.height;
constexpr int kCheckBoxHeight = ui::kCheckBoxIncludeNormal.height;

// The labels reach to the window's margin rather than sizing their width to their text: on
// the window's own face colour the difference cannot be seen, and their text is measured only
// to cut a caption too long for that. A caption is never wrapped onto a line of its own,
// which would hide it.
constexpr DWORD kLabelStyle = WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX;

// The window with the results view, as the Qt window has it: the form's elements above it,
// the view filling the rest, never lower than its least height.
constexpr int kResultsWidth = 900;
constexpr int kResultsHeight = 520;
constexpr int kResultsMinimumHeight = 380;

int Room(int left) { return ui::kForm1.width - left - ui::kMargin; }

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

HWND MakeChild(HWND parent, const wchar_t* window_class, DWORD style, int left, int top, int width,
               int height, std::string_view text) {
  return ::CreateWindowExW(0, window_class, Wide(text).c_str(), WS_CHILD | style, left, top, width,
                           height, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// A label without its caption, which TForm1::SetCaption gives it.
HWND MakeLabel(HWND parent, const ui::Element& place) {
  return MakeChild(parent, L"STATIC", kLabelStyle, place.left, place.top, Room(place.left),
                   kLabelHeight, "");
}

// Hidden until a file is checked.
HWND MakeBar(HWND parent, const ui::Element& place) {
  const HWND bar = MakeChild(parent, PROGRESS_CLASSW, WS_TABSTOP, place.left, place.top,
                             place.width, place.height, "");
  ::SendMessageW(bar, PBM_SETRANGE32, 0, 100);
  ::SendMessageW(bar, PBM_SETPOS, 0, 0);
  return bar;
}

HWND MakeCheckBox(HWND parent, const ui::Element& place) {
  return MakeChild(parent, L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, place.left,
                   place.top, Room(place.left), kCheckBoxHeight, check::Tr(place.text));
}

// A window's device context with a font chosen, to measure text as the window draws it.
class FontDc {
 public:
  FontDc(HWND window, HFONT font)
      : window_(window), dc_(::GetDC(window)), old_font_(::SelectObject(dc_, font)) {}
  FontDc(const FontDc&) = delete;
  FontDc& operator=(const FontDc&) = delete;
  ~FontDc() {
    ::SelectObject(dc_, old_font_);
    ::ReleaseDC(window_, dc_);
  }

  SIZE Extent(const std::wstring& text) const {
    SIZE size{};
    ::GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
  }
  int AverageCharWidth() const {
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc_, &metrics);
    return metrics.tmAveCharWidth;
  }

 private:
  HWND window_;
  HDC dc_;
  HGDIOBJ old_font_;
};

// Resizes an element in place, never past the window's margin.
void Resize(HWND element, int width, int height) {
  RECT place{};
  ::GetWindowRect(element, &place);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(element), reinterpret_cast<POINT*>(&place), 2);
  ::SetWindowPos(element, nullptr, 0, 0, std::min(width, Room(place.left)), height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A label as tall as its font's line, its width the row up to the margin.
void SizeLabel(HWND label, HFONT font) {
  const FontDc dc(label, font);
  Resize(label, ui::kForm1.width, std::max<int>(kLabelHeight, dc.Extent(L"Ag").cy));
}

// A check box as wide as its box, a gap and its text need: the box is drawn at the system's
// check mark size, the gap and the focus frame around the text take about a character.
void SizeCheckBox(HWND box, HFONT font) {
  const FontDc dc(box, font);
  const SIZE text = dc.Extent(TextOf(box));
  Resize(box, ::GetSystemMetrics(SM_CXMENUCHECK) + dc.AverageCharWidth() + text.cx,
         std::max<int>(kCheckBoxHeight, text.cy + 4));
}

// The program's icon at `size` pixels square, or the system's for a program that has none.
HICON ProgramIcon(int size) {
  const auto icon = static_cast<HICON>(
      ::LoadImageW(::GetModuleHandleW(nullptr), kIconName, IMAGE_ICON, size, size, LR_SHARED));
  return icon != nullptr ? icon : ::LoadIconW(nullptr, IDI_APPLICATION);
}

// The system's text for an error code, in the user's language, without its line end.
std::wstring SystemMessage(std::error_code code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(code.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n > 0 ? std::wstring(text, n) : Wide(code.message());
  ::LocalFree(text);
  while (!message.empty() &&
         (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  return message;
}

// The system's text for an OS error, in UTF-8.
std::string OsText(std::error_code code) {
  // Its own text keeps the characters of every language, which the C library's may not.
  if (code.category() == std::system_category()) return check::os::Narrow(SystemMessage(code));
  return code.message();
}

// Fits a window into its monitor's work area: moved back into it, and no larger than it.
void KeepOnScreen(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT place{};
  if (!::GetWindowRect(window, &place) ||
      !::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;
  }
  const RECT& work = monitor.rcWork;
  const LONG width = std::min(place.right - place.left, work.right - work.left);
  const LONG height = std::min(place.bottom - place.top, work.bottom - work.top);
  const LONG left = std::clamp(place.left, work.left, work.right - width);
  const LONG top = std::clamp(place.top, work.top, work.bottom - height);
  ::SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowStopBox(HWND owner, std::string_view caption, std::string_view text) {
  ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), MB_OK | MB_ICONSTOP);
}

}  // namespace

void ApplicationShowException(const std::exception& error) {
  ShowStopBox(nullptr, kApplicationTitle, ui::ApplicationErrorText(error, &OsText));
}

TForm1::TForm1() : TForm1(ProgramFormPlaces()) {}

TForm1::TForm1(FormPlaces places) : ui::FormLogic(*this, std::move(places)) {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &TForm1::WindowProc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = ProgramIcon(::GetSystemMetrics(SM_CXICON));
    window_class.hIconSm = ProgramIcon(::GetSystemMetrics(SM_CXSMICON));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kClassName;
    return ::RegisterClassExW(&window_class) != 0;
  }();
  if (!registered)
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "RegisterClassExW");
  // A single fixed border: the size cannot be dragged until the results view appears; the
  // caption has the system menu and the minimise and maximise buttons.
  constexpr DWORD kStyle =
      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
  RECT frame{0, 0, ui::kForm1.width, ui::kForm1.height};
  ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  const std::wstring caption = Wide(ui::kForm1.text);
  // WM_NCCREATE stores `this` in the window before any other message reaches it.
  ::CreateWindowExW(0, kClassName, caption.c_str(), kStyle, ui::kForm1.left, ui::kForm1.top,
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                    ::GetModuleHandleW(nullptr), this);
  if (Form1 == nullptr)
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "CreateWindowExW");
  CreateElements();
  FormCreate();
}

TForm1::~TForm1() {
  // The view's pictures' thread ends while its window still takes what it posts.
  results_view_.reset();
  if (Form1 != nullptr) ::DestroyWindow(Form1);
  if (font_ != nullptr) ::DeleteObject(font_);
}

void TForm1::CreateElements() {
  // "MS Sans Serif", 8 points: 11 pixels high at 96 dots per inch.
  font_ = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
  // Each is placed as the form has it, then sized to its text with the window's font, which
  // also shows the labels' captions. The order of creation is the order of the tab stops.
  const auto label = [this](const ui::Element& place) {
    const HWND made = MakeLabel(Form1, place);
    captions_[made] = Wide(check::Tr(place.text));
    return made;
  };
  MakeElements(
      label, [this](const ui::Element& place) { return MakeBar(Form1, place); },
      [this](const ui::Element& place) { return MakeCheckBox(Form1, place); });
  CreateLanguageBox();
  SetElementsFont(font_);
}

void TForm1::CreateLanguageBox() {
  const ui::Element& place = ui::kComboBoxLanguage;
  // A drop-down list's height is that of the box with its list open.
  ComboBoxLanguage =
      MakeChild(Form1, L"COMBOBOX", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                place.left, place.top, place.width, place.height * 6, "");
  const std::vector<std::string_view> languages = check::Languages();
  for (std::size_t k = 0; k < languages.size(); ++k) {
    ::SendMessageW(ComboBoxLanguage, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(Wide(check::LanguageName(languages[k])).c_str()));
    if (languages[k] == check::CurrentLanguage()) {
      ::SendMessageW(ComboBoxLanguage, CB_SETCURSEL, k, 0);
    }
  }
}

void TForm1::WMCommand(WPARAM wparam, LPARAM lparam) {
  if (reinterpret_cast<HWND>(lparam) != ComboBoxLanguage || HIWORD(wparam) != CBN_SELCHANGE) return;
  const LRESULT chosen = ::SendMessageW(ComboBoxLanguage, CB_GETCURSEL, 0, 0);
  const std::vector<std::string_view> languages = check::Languages();
  if (chosen >= 0 && static_cast<std::size_t>(chosen) < languages.size()) {
    ChooseLanguage(languages[static_cast<std::size_t>(chosen)]);
  }
}

void TForm1::ShowFixedTexts() {
  SetCaption(Label1, check::Tr(ui::kLabel1.text));
  SetCaption(Label3, check::Tr(ui::kLabel3.text));
  const std::pair<HWND, const ui::Element*> boxes[] = {
      {CheckBoxIncludeNormal, &ui::kCheckBoxIncludeNormal},
      {CheckBoxDetailed, &ui::kCheckBoxDetailed},
      {CheckBoxFileSize, &ui::kCheckBoxFileSize}};
  for (const auto& [box, place] : boxes) {
    ::SetWindowTextW(box, Wide(check::Tr(place->text)).c_str());
    SizeCheckBox(box, elements_font_);
  }
  if (results_view_) results_view_->ShowTexts();
}

void TForm1::SetCaption(HWND label, std::string_view text) {
  captions_[label] = Wide(text);
  FitCaption(label);
}

void TForm1::FitCaption(HWND label) {
  RECT room{};
  ::GetClientRect(label, &room);
  const FontDc dc(label, elements_font_);
  // The system's own ellipses do not cut in the middle: a path ellipsis keeps what follows the
  // last backslash, and a caption has none.
  const auto width_of = [&dc](const std::wstring& text) { return dc.Extent(text).cx; };
  ::SetWindowTextW(label, ui::FitInTheMiddle(captions_[label], room.right, width_of).c_str());
}

void TForm1::SetElementsFont(HFONT font) {
  elements_font_ = font;
  ::SendMessageW(ProgressBar1, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  for (const HWND label : Labels()) {
    ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SizeLabel(label, font);
  }
  for (const HWND box : Boxes()) {
    ::SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SizeCheckBox(box, font);
  }
  ::SendMessageW(ComboBoxLanguage, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // A caption cut for the old font is cut anew from its whole text.
  for (const auto& [label, caption] : captions_) FitCaption(label);
  if (results_view_) results_view_->SetFont(font);
}

void TForm1::FormCreate() {
  // Files come as WM_DROPFILES: the shell hands the window the dropped names alone. The window
  // takes no part in the drag and never asks the source to move its files, as a drop target
  // that chose the drop's effect could.
  ::DragAcceptFiles(Form1, TRUE);
  ui::FormLogic::FormCreate();
}

// --- Messages ----------------------------------------------------------------------------

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->Form1 = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  // The general error handler: an error raised inside a handler is shown, and the program
  // goes back to its message loop.
  try {
    return form->HandleMessage(message, wparam, lparam);
  } catch (const std::exception& error) {
    form->ShowException(error);
    return 0;
  }
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DROPFILES:
      WMDropFiles(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_COMMAND:
      WMCommand(wparam, lparam);
      return 0;
    case kRunMessage:
      RunNext();
      return 0;
    case WM_CTLCOLORSTATIC:
      // The labels and boxes on the button face, as the window.
      ::SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    case WM_SETFONT:
      // The elements take the window's font and size to their text with it.
      SetElementsFont(reinterpret_cast<HFONT>(wparam));
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(elements_font_);
    case WM_SIZE:
      PlaceResults();
      return 0;
    case WM_GETMINMAXINFO:
      if (results_view_) {
        auto& limits = *reinterpret_cast<MINMAXINFO*>(lparam);
        RECT least{0, 0, ui::kForm1.width, ui::kForm1.height + kResultsMinimumHeight};
        ::AdjustWindowRectEx(&least, static_cast<DWORD>(::GetWindowLongPtrW(Form1, GWL_STYLE)),
                             FALSE, 0);
        limits.ptMinTrackSize = {least.right - least.left, least.bottom - least.top};
      }
      return 0;
    case WM_CLOSE:
      WMClose();
      return 0;
    case WM_ENDSESSION:
      // Once this returns the system may end the program at any moment: the log says so now.
      // WM_QUERYENDSESSION is left to the default, which lets the session end.
      if (wparam) SessionEnds();
      return 0;
    case WM_NCDESTROY: {
      const HWND window = Form1;
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      Form1 = nullptr;
      return ::DefWindowProcW(window, message, wparam, lparam);
    }
    default:
      return ::DefWindowProcW(Form1, message, wparam, lparam);
  }
}

// --- Drops -------------------------------------------------------------------------------

void TForm1::WMDropFiles(HDROP drop) {
  // The wide calls: DragQueryFileA gives a name outside the ANSI code page with "?" in it,
  // which names no file. Each name is taken whole, however long.
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> paths;
  paths.reserve(count);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    name.resize(::DragQueryFileW(drop, i, name.data(), length + 1));
    paths.push_back(check::os::Narrow(name));
  }
  // The run follows once this handler has returned, so the handle is released first.
  ::DragFinish(drop);
  Drop(std::move(paths));
}

void TForm1::WMClose() {
  if (CloseQuery()) {
    ::DestroyWindow(Form1);
  } else {
    // The drops taken before the close are checked with the window shown; none is taken from
    // now on, and the shell shows the user so.
    ::DragAcceptFiles(Form1, FALSE);
  }
}

void RunMessageLoop(const TForm1& form) {
  MSG message;
  while (form.Open() && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!::IsDialogMessageW(form.Handle(), &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

// --- ui::FormWidgets -----------------------------------------------------------------------

void TForm1::SetBarPosition(int percent) {
  ::SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void TForm1::ShowStopBox(std::string_view caption, std::string_view text) {
  ::ShowStopBox(Form1, caption, text);
}

void TForm1::ProcessEvents() {
  MSG message;
  while (Form1 != nullptr && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));  // for the loop it was meant for
      break;
    }
    if (!::IsDialogMessageW(Form1, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

void TForm1::ShowTitle(std::string_view title) { ::SetWindowTextW(Form1, Wide(title).c_str()); }

std::string TForm1::OsErrorText(std::error_code code) const { return OsText(code); }

// --- The results view ----------------------------------------------------------------------

void TForm1::ShowResults(const ui::Results& results) {
  if (!results_view_) {
    if (!results.AnyRun()) return;
    results_view_ = std::make_unique<ResultsPanel>(Form1, elements_font_, *this);
    // The window grows below the form's elements, which keep their places, and from now on
    // its size can be dragged.
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(Form1, GWL_STYLE)) | WS_THICKFRAME;
    ::SetWindowLongPtrW(Form1, GWL_STYLE, static_cast<LONG_PTR>(style));
    RECT client{};
    ::GetClientRect(Form1, &client);
    RECT frame{0, 0, std::max<LONG>(client.right, kResultsWidth),
               ui::kForm1.height + kResultsHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    ::SetWindowPos(Form1, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    KeepOnScreen(Form1);
    PlaceResults();
    ::ShowWindow(results_view_->Handle(), SW_SHOWNA);
  }
  results_view_->Show(results);
}

void TForm1::PlaceResults() {
  if (!results_view_) return;
  RECT client{};
  ::GetClientRect(Form1, &client);
  ::SetWindowPos(results_view_->Handle(), nullptr, 0, ui::kForm1.height, client.right,
                 std::max<LONG>(client.bottom - ui::kForm1.height, 1),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}
