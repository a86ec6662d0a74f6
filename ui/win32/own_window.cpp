// OwnWindow: its classes, and the messages of its windows handed to their objects.
#include "ui/win32/own_window.h"

#include <system_error>

#include "platform/os/wide.h"

namespace {

void Register(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  // A class this module already registered under the name is kept, so a second window of that
  // class gets past here without a duplicate registration, which would fail.
  if (::GetClassInfoExW(::GetModuleHandleW(nullptr), name, &window_class)) return;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // Windows takes a system colour's index plus one in place of a brush, so that index 0 is not
  // mistaken for no brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = name;
  if (::RegisterClassExW(&window_class) == 0) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "RegisterClassExW");
  }
}

}  // namespace

// The derived part is already gone here, so no message may reach HandleMessage() any more;
// Destroy() detaches the window first.
OwnWindow::~OwnWindow() { Destroy(); }

void OwnWindow::Destroy() {
  if (window_ == nullptr) return;
  // What the window gets while it goes reaches the default handling, not an object going too.
  const HWND window = window_;
  ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  // Cleared by hand, because a detached window no longer reaches the WM_NCDESTROY branch of
  // WindowProc() that would clear it.
  window_ = nullptr;
  ::DestroyWindow(window);
}

void OwnWindow::Create(const wchar_t* name, DWORD ex_style, DWORD style, SIZE size, HWND parent,
                       const std::string& text) {
  Register(name, &OwnWindow::WindowProc);
  // WM_NCCREATE stores `this` in the window before any other message reaches it.
  ::CreateWindowExW(ex_style, name, check::os::Widen(text).c_str(), style, CW_USEDEFAULT,
                    CW_USEDEFAULT, size.cx, size.cy, parent, nullptr, ::GetModuleHandleW(nullptr),
                    this);
  // WM_NCCREATE set window_ during the call above, and WM_NCDESTROY clears it again if creation
  // fails later, so it serves as the result.
  if (window_ == nullptr) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "CreateWindowExW");
  }
}

LRESULT CALLBACK OwnWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* own = static_cast<OwnWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    own->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(own));
  }
  auto* own = reinterpret_cast<OwnWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages sent before WM_NCCREATE, and those after Destroy() detached the window, have no
  // object.
  if (own == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  // A window destroyed by its parent or the user lets go of its object here, so a later Destroy()
  // finds null and returns.
  if (message == WM_NCDESTROY) {
    own->window_ = nullptr;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  return own->HandleMessage(message, wparam, lparam);
}
