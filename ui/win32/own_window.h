// A window of a class of its own whose messages reach the C++ object that made it: the
// results view and its drawn elements. The object outlives its window or destroys it.
#pragma once

#include <windows.h>

#include <string>

class OwnWindow {
 public:
  OwnWindow(const OwnWindow&) = delete;
  OwnWindow& operator=(const OwnWindow&) = delete;
  // Destroys the window, unless its parent or the user already did.
  virtual ~OwnWindow();

  HWND Handle() const { return window_; }

 protected:
  OwnWindow() = default;
  // Registers the class `name` once (the button face its background) and makes the window, its
  // accessible name `text`. Throws std::system_error.
  void Create(const wchar_t* name, DWORD ex_style, DWORD style, SIZE size, HWND parent,
              const std::string& text);
  virtual LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;
  // Destroys the window now, its messages meanwhile no longer handed to the object.
  void Destroy();

  HWND window_ = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
};
