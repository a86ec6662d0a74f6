// TForm1 on Windows: the window and its elements at the places of the form, its handlers, the
// ProgressDisplay and CheckOptions it gives the check run, and the error boxes.
#include "ui/win32/MainUnit.h"

#include <commctrl.h>

#include <algorithm>
#include <new>

#include "check/program_dir.h"
#include "check/report_log.h"
#include "check/utf16.h"
#include "ui/settings.h"

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
// The program's icon in its resources (quorvel.rc).
constexpr wchar_t kIconName[] = L"QUORVEL";

// The places and sizes of the form at 96 dots per inch.
constexpr int kClientWidth = 478;
constexpr int kClientHeight = 228;
constexpr int kLeft = 213;
constexpr int kTop = 158;

std::wstring Wide(std::string_view utf8) { return check::Widen(utf8); }

// Elements keep this far from the window's right edge, as from its left one.
constexpr int kMargin = 8;
// The heights of the form's labels and boxes, which a larger font makes taller.
constexpr int kLabelHeight = 13;
constexpr int kCheckBoxHeight = 17;

// The labels reach to the window's margin rather than sizing their width to their text: on
// the window's own face colour the difference cannot be seen, and their text is measured only
// to cut a caption too long for that. A caption is never wrapped onto a line of its own,
// which would hide it.
constexpr DWORD kLabelStyle = WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX;

int Room(int left) { return kClientWidth - left - kMargin; }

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
HWND MakeLabel(HWND parent, int left, int top) {
  return MakeChild(parent, L"STATIC", kLabelStyle, left, top, Room(left), kLabelHeight, "");
}

HWND MakeCheckBox(HWND parent, int left, int top, std::string_view text) {
  return MakeChild(parent, L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, left, top,
                   Room(left), kCheckBoxHeight, text);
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

// `text` with its middle from `kept` characters on replaced by "…": half of them from its start,
// half from its end. A character outside the basic plane, two UTF-16 units, is never split.
std::wstring CutInTheMiddle(const std::wstring& text, std::size_t kept) {
  std::size_t head = (kept + 1) / 2;
  std::size_t tail = text.size() - kept / 2;
  if (head > 0 && IS_HIGH_SURROGATE(text[head - 1])) --head;
  if (tail < text.size() && IS_LOW_SURROGATE(text[tail])) ++tail;
  return text.substr(0, head) + L'\u2026' + text.substr(tail);
}

// `text` as it fits in `width` pixels: whole, or cut in its middle, keeping as much of it as
// fits. A long file name keeps its start and its end with the extension rather than stopping
// mid-letter at the window's edge. The system's own ellipses do not do this: a path ellipsis
// keeps what follows the last backslash, and a caption has none.
std::wstring FitInTheMiddle(const FontDc& dc, const std::wstring& text, int width) {
  if (dc.Extent(text).cx <= width) return text;
  std::size_t fits = 0;  // the most characters kept that are known to fit
  std::size_t too_many = text.size();
  while (too_many - fits > 1) {
    const std::size_t kept = fits + (too_many - fits) / 2;
    (dc.Extent(CutInTheMiddle(text, kept)).cx <= width ? fits : too_many) = kept;
  }
  return CutInTheMiddle(text, fits);
}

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
  Resize(label, kClientWidth, std::max<int>(kLabelHeight, dc.Extent(L"Ag").cy));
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

bool Ticked(HWND box) { return ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void Tick(HWND box, bool ticked) {
  ::SendMessageW(box, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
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

// The text the user is shown for an error: out of memory in words of its own; a failed report
// names the log and the system's reason, whose own text keeps the characters of every
// language.
std::wstring ErrorText(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return Wide(kOutOfMemoryText);
  if (const auto* report = dynamic_cast<const check::ReportWriteError*>(&error)) {
    if (report->code().category() == std::system_category()) {
      return Wide(report->log_file_name()) + L": " + SystemMessage(report->code());
    }
  }
  return Wide(error.what());
}

// The main window of the thread, the owner of the boxes it shows.
HWND g_main_window = nullptr;

}  // namespace

void ApplicationShowException(const std::exception& error) {
  std::wstring text = ErrorText(error);
  if (!text.empty() && text.back() > L'.') text += L'.';
  ::MessageBoxW(g_main_window, text.c_str(), Wide(kApplicationTitle).c_str(), MB_OK | MB_ICONSTOP);
}

TForm1::TForm1() : TForm1(FormPlaces{check::ProgramDir(), check::ProgramDir(), nullptr}) {}

TForm1::TForm1(FormPlaces places)
    : places_(std::move(places)),
      run_(places_.log_dir, *this, *this, places_.clock ? *places_.clock : system_clock_) {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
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
  // A single fixed border: the size cannot be dragged; the caption has the system menu and
  // the minimise and maximise buttons.
  constexpr DWORD kStyle =
      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
  RECT frame{0, 0, kClientWidth, kClientHeight};
  ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  const std::wstring caption = Wide(kFormTitle);
  // WM_NCCREATE stores `this` in the window before any other message reaches it.
  ::CreateWindowExW(0, kClassName, caption.c_str(), kStyle, kLeft, kTop, frame.right - frame.left,
                    frame.bottom - frame.top, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (Form1 == nullptr)
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "CreateWindowExW");
  if (g_main_window == nullptr) g_main_window = Form1;
  CreateElements();
  FormCreate();
}

TForm1::~TForm1() {
  if (Form1 != nullptr) {
    closing_ = true;
    ::DestroyWindow(Form1);
  }
  if (font_ != nullptr) ::DeleteObject(font_);
}

void TForm1::CreateElements() {
  // "MS Sans Serif", 8 points: 11 pixels high at 96 dots per inch.
  font_ = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
  // In the form's order; the bar first in the tab order, the boxes after it. Each is placed
  // as the form has it, then sized to its text with the window's font.
  Label1 = MakeLabel(Form1, 8, 8);
  Label2 = MakeLabel(Form1, 8, 24);
  LabelCurFile = MakeLabel(Form1, 8, 152);
  LabelFrameNum = MakeLabel(Form1, 8, 176);
  Label3 = MakeLabel(Form1, 8, 40);
  ProgressBar1 = MakeChild(Form1, PROGRESS_CLASSW, WS_TABSTOP, 8, 200, 457, 16, "");
  ::SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 100);
  ::SendMessageW(ProgressBar1, PBM_SETPOS, 0, 0);
  CheckBoxIncludeNormal = MakeCheckBox(Form1, 8, 72, "Включать в отчет файлы без ошибок?");
  CheckBoxDetailed = MakeCheckBox(Form1, 8, 96, "Включать в отчет детали ошибок?");
  CheckBoxFileSize = MakeCheckBox(Form1, 8, 120, "Включать в отчет размер файла");
  SetElementsFont(font_);
  SetCaption(Label1, "Для проверки бросайте файлы на окно программы.");
  SetCaption(Label2, "В каталоге программы будет файл quorvel-<дата-время>.log");
  SetCaption(LabelCurFile, "CurFile");
  SetCaption(LabelFrameNum, "Статус");
  SetCaption(Label3, "в нем будут результаты проверки");
}

void TForm1::SetCaption(HWND label, std::string_view text) {
  captions_[label] = Wide(text);
  ShowCaption(label);
}

void TForm1::ShowCaption(HWND label) {
  RECT room{};
  ::GetClientRect(label, &room);
  const FontDc dc(label, elements_font_);
  ::SetWindowTextW(label, FitInTheMiddle(dc, captions_[label], room.right).c_str());
}

void TForm1::SetElementsFont(HFONT font) {
  elements_font_ = font;
  for (const HWND element : {Label1, Label2, LabelCurFile, LabelFrameNum, Label3, ProgressBar1,
                             CheckBoxIncludeNormal, CheckBoxDetailed, CheckBoxFileSize}) {
    ::SendMessageW(element, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  for (const HWND label : {Label1, Label2, LabelCurFile, LabelFrameNum, Label3}) {
    SizeLabel(label, font);
  }
  for (const HWND box : {CheckBoxIncludeNormal, CheckBoxDetailed, CheckBoxFileSize}) {
    SizeCheckBox(box, font);
  }
  // A caption cut for the old font is cut anew from its whole text.
  for (const auto& [label, caption] : captions_) ShowCaption(label);
}

void TForm1::FormCreate() {
  // Files come as WM_DROPFILES: the shell hands the window the dropped names alone. The window
  // takes no part in the drag and never asks the source to move its files, as a drop target
  // that chose the drop's effect could.
  ::DragAcceptFiles(Form1, TRUE);
  SetCaption(LabelCurFile, "");
  SetCaption(LabelFrameNum, "");
  const check::CheckOptions options = settings::LoadOptions(places_.settings_dir);
  Tick(CheckBoxIncludeNormal, options.include_clean);
  Tick(CheckBoxDetailed, options.detailed);
  Tick(CheckBoxFileSize, options.duration);
  // The elements now show the idle window; a run's first Flush compares against this.
  shown_ = Display{};
  wanted_ = shown_;
}

void TForm1::FormClose() { settings::SaveOptions(places_.settings_dir, Options()); }

check::CheckOptions TForm1::Options() const {
  check::CheckOptions options;
  options.include_clean = Ticked(CheckBoxIncludeNormal);
  options.detailed = Ticked(CheckBoxDetailed);
  options.duration = Ticked(CheckBoxFileSize);
  return options;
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
    ApplicationShowException(error);
    return 0;
  }
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DROPFILES:
      WMDropFiles(reinterpret_cast<HDROP>(wparam));
      return 0;
    case kRunMessage:
      queue_.RunNext();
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
    case WM_CLOSE:
      if (closing_ || queue_.RequestClose()) {
        closing_ = true;
        ::DestroyWindow(Form1);
      } else {
        // Handled while the run lets messages through: it and the drops taken before the
        // close are checked with the window shown, and the queue closes the window after the
        // last. No drop is taken from now on, and the shell shows the user so.
        ::DragAcceptFiles(Form1, FALSE);
        ::SetWindowTextW(Form1, Wide(kClosingTitle).c_str());
      }
      return 0;
    case WM_NCDESTROY: {
      const HWND window = Form1;
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (g_main_window == window) g_main_window = nullptr;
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
    paths.push_back(check::Narrow(name));
  }
  // The run follows once this handler has returned, so the handle is released first.
  ::DragFinish(drop);
  queue_.Drop(std::move(paths));
}

void TForm1::ScheduleRun() { ::PostMessageW(Form1, kRunMessage, 0, 0); }

void TForm1::RunDrop(const std::vector<std::string>& paths) {
  last_flush_ = {};
  last_events_ = {};
  try {
    run_.Run(paths);
  } catch (const std::exception& error) {
    Flush();
    ApplicationShowException(error);
    return;
  }
  Flush();
}

// --- Close -------------------------------------------------------------------------------

void TForm1::SaveOptions() {
  try {
    FormClose();
  } catch (const std::exception& error) {
    // Told once; the window closes all the same rather than trap the user in it.
    ApplicationShowException(error);
  }
}

void TForm1::CloseWindow() {
  closing_ = true;
  ::DestroyWindow(Form1);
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
  // A window of a file in the page cache takes some tens of microseconds; looking at the
  // message queue after each one would cost more than the check itself.
  const auto now = std::chrono::steady_clock::now();
  if (now - last_events_ < kEventInterval) return;
  last_events_ = now;
  if (now - last_flush_ >= kRepaintInterval) Flush();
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

void TForm1::ShowError(std::string_view text, std::string_view /*path*/,
                       std::error_code /*os_error*/) {
  Flush();
  ::MessageBoxW(Form1, Wide(text).c_str(), L"Error", MB_OK | MB_ICONSTOP);
}

void TForm1::Flush() {
  last_flush_ = std::chrono::steady_clock::now();
  if (wanted_.file_text != shown_.file_text) SetCaption(LabelCurFile, wanted_.file_text);
  if (wanted_.status_text != shown_.status_text) SetCaption(LabelFrameNum, wanted_.status_text);
  if (wanted_.progress != shown_.progress) {
    ::SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(wanted_.progress), 0);
  }
  if (wanted_.progress_visible != shown_.progress_visible) {
    ::ShowWindow(ProgressBar1, wanted_.progress_visible ? SW_SHOWNA : SW_HIDE);
  }
  shown_ = wanted_;
}
