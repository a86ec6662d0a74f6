// What the Windows window tests drive a window with: its texts, a drop delivered as the shell
// delivers one, and the thread's messages handled until a condition holds.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/wide.h"
#include "ui/win32/shell_drop.h"

namespace testing_ui {

inline std::string TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return check::os::Narrow(text);
}

// A drop of `paths` posted to `window` as WM_DROPFILES with a real drop handle.
inline bool PostDrop(HWND window, const std::vector<std::string>& paths) {
  return ::PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeShellDrop(paths)), 0);
}

// The dialogs (message boxes, the file dialogs) the thread `thread` shows now.
inline std::vector<HWND> ShownDialogs(DWORD thread) {
  std::vector<HWND> dialogs;
  ::EnumThreadWindows(
      thread,
      [](HWND window, LPARAM found) -> BOOL {
        wchar_t name[16] = {};
        ::GetClassNameW(window, name, 16);
        if (std::wstring_view(name) == L"#32770" && ::IsWindowVisible(window)) {
          reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&dialogs));
  return dialogs;
}

// Handles the thread's messages until `done` holds, for at most a minute.
inline bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::Sleep(1);
  }
  return true;
}

}  // namespace testing_ui
