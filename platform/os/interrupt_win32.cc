// Interrupts on Windows: the console calls its handler in a thread of its own, where the note
// and the clean-up run; the program then ends as Ctrl-C ends it. A temporary file is made shareable
// for deletion, so that removing it while this program still holds it open succeeds: it goes
// when the program's handles close, at its end.
#include <windows.h>

#include "platform/os/interrupt.h"
#include "platform/os/wide.h"

namespace check::os {
namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
      event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  WriteInterruptNote();
  RemoveListedTemporaries(
      [](const std::string& path) { ::DeleteFileW(WindowsPath(path).c_str()); });
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;  // not reached
}

}  // namespace

// Windows has no SIGPIPE: a write to a pipe whose reader has gone fails by itself.
void RemoveTemporariesOnInterrupt() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace check::os
