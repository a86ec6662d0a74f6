// The window program's command line, whichever toolkit draws the window: the files to check as
// its first drop, --help and --version, and options it does not know, told before any window
// is made (a toolkit without a display would end the program first). The toolkit's own options
// are passed to it as they came.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/language.h"

namespace ui {

// An option the toolkit takes for itself ("-style"), also written "--style"; one that takes a
// value takes it as the next argument or after "=".
struct ToolkitOption {
  std::string_view name;  // with its one dash
  bool takes_value;
};

struct WindowArguments {
  enum class Action {
    kOpen,     // open the window, `paths` its first drop
    kHelp,     // print WindowHelpText(), and exit
    kVersion,  // print the version, and exit
    kWrong,    // tell `wrong` and exit: the command line is wrong
  };
  Action action = Action::kOpen;
  std::vector<std::string> paths;
  // The toolkit's options with their values, in their order, for the toolkit to take.
  std::vector<std::string> toolkit;
  std::string wrong;  // what is wrong, in words (UTF-8), a name escaped as a terminal shows it
};

inline constexpr std::string_view kWindowProgram = "quorvel";
inline constexpr const char* kWindowUsage =
    check::Mark("Использование: quorvel [ПАРАМЕТРЫ] [ФАЙЛ...]\n");
// kWindowUsage, what the program does and its options.
std::string WindowHelpText();

// What the program says, and its exit status, when it ends without opening the window.
struct WindowAnswer {
  std::string text;  // UTF-8
  bool to_stderr;    // a wrong command line's; help and version go to standard output
  int status;
};
// None when the window is to open.
std::optional<WindowAnswer> AnswerWithoutWindow(const WindowArguments& arguments);

// Prints `answer` where it goes; returns the program's exit status: 2 also when standard output
// did not take all of it.
int PrintAnswer(const WindowAnswer& answer);

// `args`: the arguments after the program's name, as UTF-8. The first of --help, --version or
// a wrong option decides; "--" ends the options, "-" is a file.
WindowArguments ParseWindowArguments(const std::vector<std::string>& args,
                                     std::span<const ToolkitOption> toolkit_options = {});

}  // namespace ui
