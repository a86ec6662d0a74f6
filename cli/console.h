// What a command-line program of this project needs of its console: the arguments as UTF-8,
// a console that shows UTF-8 and the progress line's control sequences, and standard streams
// whose failures are told.
#pragma once

#include <fmt/format.h>

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/error.h"

namespace cli {

// The exit status of a program that could not do all it was asked to.
inline constexpr int kExitTrouble = 2;

// To be called first: a standard stream the program was started without would lend its number
// to the next file opened - an input, the report log, an output - and what is printed to the
// stream would land in that file. Each closed one is held open on /dev/null instead, and a
// closed standard output is remembered: what is printed there reaches no one.
void HoldStandardStreams();

// Writes `text` to standard output; never throws. A write that fails is remembered, its reason
// told by StatusAfterStdout: what follows the print (a report file) is still done.
void PrintOut(std::string_view text) noexcept;

// Writes a program's own text (a report, the list of pieces) to standard output, or to
// standard error when an output of the run goes to standard output (`output_there`): the text
// must never mix into the output's bytes.
void PrintText(std::string_view text, bool output_there) noexcept;

// `status`, or kExitTrouble when what was printed to standard output did not all reach it,
// with "<program>: не удалось записать в стандартный вывод: <reason>" on standard error: a
// script that reads a result from there must not be told of success without it. Standard
// output is buffered, so its write failures show only once it is flushed, here.
int StatusAfterStdout(std::string_view program, int status);

// A command-line program's whole run around `body`: the standard streams held first (see
// HoldStandardStreams), an interrupt set to remove the temporary files of the outputs, an
// output's FIFO without a reader told on standard error before its open waits, anything
// `body` throws told on standard error as "<program>: <what>" with kExitTrouble, and standard
// output checked last (see StatusAfterStdout).
int RunProgram(std::string_view program, int (*body)(int argc, char** argv), int argc,
               char** argv) noexcept;

// The arguments as UTF-8: on Windows main's own are in the ANSI code page, where a name with
// other characters arrives with "?" in it and names no file.
std::vector<std::string> Arguments(int argc, char** argv);

// What a wrong command line is told: "<program>: <message>", the usage and where to read more.
std::string UsageErrorText(std::string_view program, std::string_view usage,
                           std::string_view message);
// UsageErrorText on standard error; ends the program with kExitTrouble.
[[noreturn]] void UsageError(std::string_view program, std::string_view usage,
                             std::string_view message);

// What a wrong command line says of an option the program does not know (escaped as a
// terminal shows it).
std::string UnknownOption(std::string_view arg);

// "<program> <version>\n".
std::string VersionText(std::string_view program);
// VersionText on standard output; returns the exit status of a program that printed
// nothing else (see StatusAfterStdout).
int PrintVersion(std::string_view program);

// Returns whether standard error is a console that takes the terminal's control sequences the
// progress line uses; on Windows first tells the console that the messages are UTF-8.
bool SetUpConsole();

// Whether standard output is a terminal (a console), where names are shown escaped, rather
// than a file or a pipe a script reads byte for byte.
bool StdoutIsTerminal();

// Writes a message to standard error and flushes it; never throws. A standard error that has
// gone (a full disk, a hang-up, a closed pipe) must not end a check or turn a clean exit into an
// abort, so a failed write is let go: the report and the exit status still tell the result.
// Short texts are formatted on the stack, so telling that memory ran out needs none.
template <typename... Args>
void PrintError(fmt::format_string<Args...> format, Args&&... args) noexcept {
  try {
    fmt::memory_buffer text;
    fmt::format_to(std::back_inserter(text), format, std::forward<Args>(args)...);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  } catch (...) {  // out of memory for a long text: nothing else can tell it
  }
}

// Tells the failure that ended a run on standard error as "<program>: <path>: <what> (<OS
// reason>)", the path escaped so that a file name cannot drive the terminal.
void PrintFileError(std::string_view program, const check::os::FileError& error) noexcept;

}  // namespace cli
