// The console set-up of the command-line programs, per platform.
#include "cli/console.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "check/os/wide.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#include "check/os/interrupt.h"
#include "check/text/text_encoding.h"

namespace cli {
namespace {

// Set once at the start: standard output was closed, so nothing printed to it reached anyone.
bool stdout_closed = false;
// Why a write to standard output failed first; 0 while none did. A later flush may not say it
// again: the stream may have dropped what it held.
int stdout_error = 0;

// The reason errno gives for a failure just now, or EIO when it gives none.
int FailureNow() { return errno != 0 ? errno : EIO; }

}  // namespace

void PrintOut(std::string_view text) noexcept {
  errno = 0;
  const bool failed = std::fwrite(text.data(), 1, text.size(), stdout) != text.size();
  if (failed && stdout_error == 0) stdout_error = FailureNow();
}

int StatusAfterStdout(std::string_view program, int status) {
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed && !stdout_closed) return status;
  const int error = stdout_closed ? EBADF : stdout_error != 0 ? stdout_error : FailureNow();
  PrintError("{}: не удалось записать в стандартный вывод: {}\n", program,
             std::generic_category().message(error));
  return kExitTrouble;
}

std::string UsageErrorText(std::string_view program, std::string_view usage,
                           std::string_view message) {
  return fmt::format("{}: {}\n{}Подробнее: {} --help\n", program, message, usage, program);
}

void UsageError(std::string_view program, std::string_view usage, std::string_view message) {
  PrintError("{}", UsageErrorText(program, usage, message));
  std::exit(kExitTrouble);
}

std::string UnknownOption(std::string_view arg) {
  return "неизвестный параметр: " + check::TerminalText(arg);
}

std::string VersionText(std::string_view program) {
  return fmt::format("{} {}\n", program, QUORVEL_VERSION);
}

int PrintVersion(std::string_view program) {
  PrintOut(VersionText(program));
  return StatusAfterStdout(program, 0);
}

int RunProgram(std::string_view program, int (*body)(int argc, char** argv), int argc,
               char** argv) noexcept {
  HoldStandardStreams();
  check::os::RemoveTemporariesOnInterrupt();
  int status = kExitTrouble;
  try {
    status = body(argc, argv);
  } catch (const std::bad_alloc&) {
    // A text this short is formatted on the stack: telling it needs no memory.
    PrintError("{}: недостаточно памяти\n", program);
  } catch (const std::exception& error) {
    PrintError("{}: {}\n", program, check::TerminalText(error.what()));
  }
  try {
    return StatusAfterStdout(program, status);
  } catch (...) {  // only an allocation of the message can fail there
    return kExitTrouble;
  }
}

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

bool StdoutIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// The files are opened as handles, which never take the place of a closed standard stream:
// nothing to hold. A closed standard output fails at its first write.
void HoldStandardStreams() {}
#else
std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

bool SetUpConsole() { return ::isatty(STDERR_FILENO) == 1; }

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void HoldStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      if (fd == STDOUT_FILENO) stdout_closed = true;
      // open takes the lowest free number: this one, the lower ones being open by now.
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
}
#endif

std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i,
                                       std::string_view name,
                                       void (*missing)(std::string_view name)) {
  const std::string_view arg = args[i];
  if (arg == name) {
    if (i + 1 >= args.size()) missing(name);
    return args[++i];
  }
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    return std::string(arg.substr(name.size() + 1));
  }
  return std::nullopt;
}

}  // namespace cli
