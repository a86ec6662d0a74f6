// What a command-line program of this project needs of its console: the arguments as UTF-8,
// and a console that shows UTF-8 and the progress line's control sequences.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The arguments as UTF-8: on Windows main's own are in the ANSI code page, where a name with
// other characters arrives with "?" in it and names no file.
std::vector<std::string> Arguments(int argc, char** argv);

// Returns whether standard error is a console that takes the terminal's control sequences the
// progress line uses; on Windows first tells the console that the messages are UTF-8.
bool SetUpConsole();

}  // namespace cli
