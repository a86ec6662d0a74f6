// The window program's command line.
#include "ui/command_line.h"

#include <algorithm>

#include "check/text/text_encoding.h"
#include "cli/console.h"

namespace ui {
namespace {

// The toolkit's option `arg` names, "--name" as "-name", "-name=value" as "-name"; null when
// it is none of them.
const ToolkitOption* ToolkitOptionOf(std::string_view arg, std::span<const ToolkitOption> options) {
  // Table names have one dash, so "--style" is compared as "-style".
  if (arg.starts_with("--")) arg.remove_prefix(1);
  const std::string_view name = arg.substr(0, arg.find('='));
  const auto it = std::find_if(options.begin(), options.end(), [&](const ToolkitOption& option) {
    // An option without a value matches only when the argument has no "=": for "-flag=1" the name
    // is 5 characters of 7, so it counts as unknown.
    return option.name == name && (option.takes_value || name.size() == arg.size());
  });
  // Points into the caller's `options`, so it is good only as long as that array is.
  return it == options.end() ? nullptr : &*it;
}

}  // namespace

WindowArguments ParseWindowArguments(const std::vector<std::string>& args,
                                     std::span<const ToolkitOption> toolkit_options) {
  WindowArguments line;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The empty test comes before front(), which an empty string does not allow; an empty argument
    // is kept as a path.
    if (options_ended || arg.empty() || arg.front() != '-' || arg == "-") {
      line.paths.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-h" || arg == "--help") {
      line.action = WindowArguments::Action::kHelp;
      return line;
    } else if (arg == "-V" || arg == "--version") {
      line.action = WindowArguments::Action::kVersion;
      return line;
    } else if (const ToolkitOption* option = ToolkitOptionOf(arg, toolkit_options)) {
      // With "-style=x" the value is already in the argument, so the next one is left to be read
      // by itself.
      const bool value_follows = option->takes_value && arg.find('=') == std::string::npos;
      if (value_follows && i + 1 >= args.size()) {
        line.action = WindowArguments::Action::kWrong;
        line.wrong = "после " + check::TerminalText(arg) + " нужно значение";
        return line;
      }
      line.toolkit.push_back(arg);
      // The value is taken whatever it looks like, so in "-style --help" the second word is a
      // value and not a request for help. Stepping `i` keeps it from being read again as a path.
      if (value_follows) line.toolkit.push_back(args[++i]);
    } else {
      line.action = WindowArguments::Action::kWrong;
      line.wrong = cli::UnknownOption(arg);
      return line;
    }
  }
  return line;
}

// The texts are only built here; PrintAnswer writes them.
std::optional<WindowAnswer> AnswerWithoutWindow(const WindowArguments& arguments) {
  switch (arguments.action) {
    case WindowArguments::Action::kHelp:
      return WindowAnswer{std::string(kWindowUsage) + "\n" + std::string(kWindowHelp), false, 0};
    case WindowArguments::Action::kVersion:
      return WindowAnswer{cli::VersionText(kWindowProgram), false, 0};
    case WindowArguments::Action::kWrong:
      return WindowAnswer{cli::UsageErrorText(kWindowProgram, kWindowUsage, arguments.wrong), true,
                          cli::kExitTrouble};
    case WindowArguments::Action::kOpen:
      break;
  }
  return std::nullopt;
}

int PrintAnswer(const WindowAnswer& answer) {
  if (answer.to_stderr) {
    // The text goes in as an argument, not as the format, because it may repeat a user's option
    // with braces in it.
    cli::PrintError("{}", answer.text);
    return answer.status;
  }
  cli::PrintOut(answer.text);
  // Asked after the printing, as a failed write can change the status.
  return cli::StatusAfterStdout(kWindowProgram, answer.status);
}

}  // namespace ui
