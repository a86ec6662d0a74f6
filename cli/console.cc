// The console set-up of the command-line programs, per platform.
#include "cli/console.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "check/os/wide.h"
#else
#include <unistd.h>
#endif

namespace cli {

#ifdef _WIN32
std::vector<std::string> Arguments(int, char**) {
  int argc = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(check::os::Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

bool SetUpConsole() {
  ::SetConsoleOutputCP(CP_UTF8);
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(error, &mode)) return false;
  return ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}
#else
std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

bool SetUpConsole() { return ::isatty(STDERR_FILENO) == 1; }
#endif

}  // namespace cli
