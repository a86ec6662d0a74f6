// The window program's command line.
#include "ui/command_line.h"

#include <fmt/format.h>

#include <algorithm>

#include "cli/console.h"
#include "cli/language_option.h"
#include "cli/options.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"

using check::Mark;
using check::Tr;

namespace ui {
namespace {

// Kept in Russian here and put through Tr only when WindowHelpText runs, so the help comes out in
// the language spoken at that moment.
constexpr const char* kAbout = Mark(
    "Открывает окно проверки DV-файлов на повреждённые кадры.\n"
    "Файлы и папки, брошенные на окно, проверяются, отчёт пишется в журнал\n"
    "\"quorvel - <дата-время>.log\". ФАЙЛы командной строки проверяются сразу,\n"
    "как первый брошенный набор. Проверяются кадры DV25 625/50, а с allformats=1\n"
    "в файле настроек - кадры всех форматов DV.\n");

constexpr const char* kDetails = Mark("Код выхода: 0, а при ошибке командной строки 2.\n");

// The program's own options, each deciding what `line` does; "--" is read by the loop itself.
std::vector<cli::Option> Options(WindowArguments& line) {
  // The handlers made here hold `line` by reference and `action` by value, so the returned options
  // must not outlive the WindowArguments they were built for.
  const auto acts = [&line](WindowArguments::Action action) {
    return [&line, action](std::string_view, std::string) { line.action = action; };
  };
  return {
      cli::HelpOption(acts(WindowArguments::Action::kHelp)),
      cli::VersionOption(acts(WindowArguments::Action::kVersion)),
      cli::LanguageOption([&line](std::string_view message) {
        line.action = WindowArguments::Action::kWrong;
        line.wrong = message;
      }),
      {{"--"}, "", Tr("дальше только файлы (файл \"-x\": quorvel -- -x)"), nullptr},
  };
}

// The toolkit's option `arg` names, "--name" as "-name", "-name=value" as "-name"; null when
// it is none of them.
const ToolkitOption* ToolkitOptionOf(std::string_view arg, std::span<const ToolkitOption> options) {
  if (arg.starts_with("--")) arg.remove_prefix(1);
  // Without "=" find gives npos and substr keeps the whole argument. "--style=x" has become
  // "-style=x" by now, and its name is "-style".
  const std::string_view name = arg.substr(0, arg.find('='));
  const auto it = std::find_if(options.begin(), options.end(), [&](const ToolkitOption& option) {
    // The sizes differ only when "=" was found, so an option that takes no value is not matched
    // when written with one: "-flag=1" gives a name of 5 characters against 7.
    return option.name == name && (option.takes_value || name.size() == arg.size());
  });
  return it == options.end() ? nullptr : &*it;
}

// The toolkit's option at args[i], with its value; `wrong` says a value is missing.
bool TakeToolkitOption(const std::vector<std::string>& args, std::size_t& i,
                       std::span<const ToolkitOption> options, std::vector<std::string>& taken,
                       std::string& wrong) {
  const std::string& arg = args[i];
  const ToolkitOption* option = ToolkitOptionOf(arg, options);
  if (!option) return false;
  // "-style=" already counts as carrying its value, an empty one, and does not use up the next
  // argument.
  const bool value_follows = option->takes_value && arg.find('=') == std::string::npos;
  // False comes with `wrong` filled here, while for an argument that is not the toolkit's `wrong`
  // is left untouched.
  if (value_follows && i + 1 >= args.size()) {
    wrong = fmt::format(fmt::runtime(Tr("после {} нужно значение")), check::TerminalText(arg));
    return false;
  }
  taken.push_back(arg);
  // `i` is the caller's index and is left on the value, so that the value is not read again as a
  // file. The value is taken whatever it looks like: after "-style" even "--help" is one.
  if (value_follows) taken.push_back(args[++i]);
  return true;
}

}  // namespace

std::string WindowHelpText() {
  // Options needs an object for its handlers to refer to; nothing reads it back here.
  WindowArguments unused;
  return cli::HelpText(Tr(kWindowUsage), Tr(kAbout), Options(unused), Tr(kDetails));
}

// Both callbacks and the option handlers fill the same `line` as the arguments are read, the
// toolkit's options being matched by TakeToolkitOption.
WindowArguments ParseWindowArguments(const std::vector<std::string>& args,
                                     std::span<const ToolkitOption> toolkit_options) {
  WindowArguments line;
  const std::vector<cli::Option> options = Options(line);
  const std::optional<std::string> wrong = cli::ReadArguments(
      args, 0, options, [&line](const std::string& path) { line.paths.push_back(path); },
      [&](const std::vector<std::string>& all, std::size_t& i, std::string& what) {
        return TakeToolkitOption(all, i, toolkit_options, line.toolkit, what);
      });
  // An error returned by the reading replaces the action a handler may have set. The language
  // option reports its own error through its handler instead, straight into `line`.
  if (wrong) {
    line.action = WindowArguments::Action::kWrong;
    line.wrong = *wrong;
  }
  return line;
}

std::optional<WindowAnswer> AnswerWithoutWindow(const WindowArguments& arguments) {
  switch (arguments.action) {
    case WindowArguments::Action::kHelp:
      return WindowAnswer{WindowHelpText(), false, 0};
    case WindowArguments::Action::kVersion:
      return WindowAnswer{cli::VersionText(kWindowProgram), false, 0};
    case WindowArguments::Action::kWrong:
      return WindowAnswer{cli::UsageErrorText(kWindowProgram, Tr(kWindowUsage), arguments.wrong),
                          true, cli::kExitTrouble};
    case WindowArguments::Action::kOpen:
      break;
  }
  return std::nullopt;
}

int PrintAnswer(const WindowAnswer& answer) {
  if (answer.to_stderr) {
    // The text goes in as an argument, not as the format, so braces in a name the user typed are
    // printed as they are.
    cli::PrintError("{}", answer.text);
    return answer.status;
  }
  cli::PrintOut(answer.text);
  return cli::StatusAfterStdout(kWindowProgram, answer.status);
}

}  // namespace ui
