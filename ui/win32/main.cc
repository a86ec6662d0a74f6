// quorvel.exe: the program's start-up on Windows. One window; it runs until that window is
// closed.
#include <windows.h>

#include "ui/win32/MainUnit.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  try {
    TForm1 form;
    ::ShowWindow(form.Handle(), show);
    RunMessageLoop(form);
  } catch (const std::exception& error) {
    ApplicationShowException(error);
    return 1;
  }
  return 0;
}
