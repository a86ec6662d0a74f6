// The console of a command-line program as the OS has it: the arguments as UTF-8, whether a
// standard stream is a console, the console's control sequences, and standard streams the
// program was started without.
#pragma once

#include <string>
#include <vector>

namespace check::os {

// The arguments as UTF-8: on Windows main's own are in the ANSI code page, where a name with
// other characters arrives with "?" in it and names no file.
std::vector<std::string> ConsoleArguments(int argc, char** argv);

// Returns whether standard error is a console that takes the terminal's control sequences; on
// Windows first tells the console that the messages are UTF-8.
bool SetUpConsoleEscapes();

// Whether standard output is a console, rather than a file or a pipe.
bool StdoutIsConsole();

// Holds each closed standard stream open on the null device, so that the next file opened does
// not take its number; returns whether standard output was closed.
bool HoldClosedStandardStreams();

}  // namespace check::os
