// The console of the command-line programs: its standard streams, usage and version texts; the
// OS's part lies in platform/os/console.h.
#include "cli/console.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#include "platform/os/console.h"
#include "platform/os/interrupt.h"
#include "platform/output/export_file.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"

using check::Tr;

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

void PrintText(std::string_view text, bool output_there) noexcept {
  if (output_there) {
    PrintError("{}", text);
  } else {
    PrintOut(text);
  }
}

int StatusAfterStdout(std::string_view program, int status) {
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed && !stdout_closed) return status;
  const int error = stdout_closed ? EBADF : stdout_error != 0 ? stdout_error : FailureNow();
  PrintError(fmt::runtime(Tr("{}: не удалось записать в стандартный вывод: {}\n")), program,
             std::generic_category().message(error));
  return kExitTrouble;
}

std::string UsageErrorText(std::string_view program, std::string_view usage,
                           std::string_view message) {
  return fmt::format(fmt::runtime(Tr("{}: {}\n{}Подробнее: {} --help\n")), program, message, usage,
                     program);
}

void UsageError(std::string_view program, std::string_view usage, std::string_view message) {
  PrintError("{}", UsageErrorText(program, usage, message));
  std::exit(kExitTrouble);
}

std::string UnknownOption(std::string_view arg) {
  return Tr("неизвестный параметр: ") + check::TerminalText(arg);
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
  // A FIFO no program reads yet holds the output's open: the user is told what it waits for.
  check::SetReaderWaitNotice([program](const std::string& path) {
    PrintError(fmt::runtime(Tr("{}: {}: канал (FIFO) ждёт читателя\n")), program,
               check::TerminalText(path));
  });
  int status = kExitTrouble;
  try {
    status = body(argc, argv);
  } catch (const std::bad_alloc&) {
    // A text this short is formatted on the stack: telling it needs no memory.
    PrintError(fmt::runtime(Tr("{}: недостаточно памяти\n")), program);
  } catch (const std::exception& error) {
    PrintError("{}: {}\n", program, check::TerminalText(error.what()));
  }
  try {
    return StatusAfterStdout(program, status);
  } catch (...) {  // only an allocation of the message can fail there
    return kExitTrouble;
  }
}

std::vector<std::string> Arguments(int argc, char** argv) {
  return check::os::ConsoleArguments(argc, argv);
}

bool SetUpConsole() { return check::os::SetUpConsoleEscapes(); }

bool StdoutIsTerminal() { return check::os::StdoutIsConsole(); }

void HoldStandardStreams() {
  if (check::os::HoldClosedStandardStreams()) stdout_closed = true;
}

void PrintFileError(std::string_view program, const check::os::FileError& error) noexcept {
  try {
    const std::string path = check::TerminalText(error.path());
    if (error.os_error()) {
      PrintError("{}: {}: {} ({})\n", program, path, error.what(), error.os_error().message());
    } else {
      PrintError("{}: {}: {}\n", program, path, error.what());
    }
  } catch (...) {  // out of memory for the escaped name: nothing else can tell it
  }
}

}  // namespace cli
