// The console's calls on Windows.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "platform/os/console.h"
#include "platform/os/wide.h"

namespace check::os {

std::vector<std::string> ConsoleArguments(int, char**) {
  int argc = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

bool SetUpConsoleEscapes() {
  ::SetConsoleOutputCP(CP_UTF8);
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(error, &mode)) return false;
  return ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool StdoutIsConsole() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// The files are opened as handles, which never take the place of a closed standard stream:
// nothing to hold. A closed standard output fails at its first write.
bool HoldClosedStandardStreams() { return false; }

}  // namespace check::os
