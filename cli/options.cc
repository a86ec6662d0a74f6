// Reading a command line by a table of options, and the help's list of them.
#include "cli/options.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "cli/console.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"

using check::Tr;

namespace cli {
namespace {

// Where the help words of an option begin, and the widest names that leave them two blanks on
// the names' own line; wider names have the words on the next line.
constexpr std::size_t kHelpColumn = 23;
constexpr std::size_t kNamesIndent = 2;

// The characters a UTF-8 text shows: its bytes but those that continue a character.
std::size_t Width(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The row of `options` that reads an argument named `name`.
const Option* OptionNamed(std::span<const Option> options, std::string_view name) {
  for (const Option& option : options) {
    if (!option.set) continue;
    if (std::find(option.names.begin(), option.names.end(), name) != option.names.end()) {
      return &option;
    }
  }
  return nullptr;
}

bool IsPath(std::string_view arg) { return arg.empty() || arg.front() != '-' || arg == "-"; }

// The row an option argument names, the name it came by, and its value when it came after "=".
struct Named {
  const Option* option = nullptr;
  std::string_view name;
  std::optional<std::string> value;
};
Named NamedBy(std::span<const Option> options, std::string_view arg) {
  if (const Option* option = OptionNamed(options, arg)) return {option, arg, std::nullopt};
  // A flag takes no value, so "--flag=1" names no option of the program.
  const std::size_t equals = arg.find('=');
  if (equals == std::string_view::npos) return {};
  const std::string_view name = arg.substr(0, equals);
  const Option* option = OptionNamed(options, name);
  if (!option || option->value.empty()) return {};
  return {option, name, std::string(arg.substr(equals + 1))};
}

// An option's names and its value's name, as the help's first column shows them.
std::string NamesColumn(const Option& option) {
  std::string names(kNamesIndent, ' ');
  for (std::size_t k = 0; k < option.names.size(); ++k) {
    names.append(k == 0 ? "" : ", ").append(option.names[k]);
  }
  if (!option.value.empty()) names.append(" ").append(option.value);
  return names;
}

// Prints `text()` and ends the program (see WithHelpAndVersion).
Setter PrintsAndExits(std::string_view program, std::function<std::string()> text) {
  return [program, text = std::move(text)](std::string_view, std::string) {
    PrintOut(text());
    std::exit(StatusAfterStdout(program, 0));
  };
}

}  // namespace

std::optional<std::string> ReadArguments(const std::vector<std::string>& args, std::size_t first,
                                         std::span<const Option> options,
                                         const std::function<void(const std::string&)>& path,
                                         const OtherArgument& other) {
  bool options_ended = false;
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || IsPath(arg)) {
      path(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const Named named = NamedBy(options, arg);
    if (!named.option) {
      std::string wrong;
      if (other && other(args, i, wrong)) continue;
      return wrong.empty() ? UnknownOption(arg) : wrong;
    }
    std::string value = named.value.value_or("");
    if (!named.value && !named.option->value.empty()) {
      if (i + 1 >= args.size()) {
        return Tr("после ") + check::TerminalText(arg) + " " + std::string(named.option->missing);
      }
      value = args[++i];
    }
    named.option->set(named.name, std::move(value));
    if (named.option->ends) return std::nullopt;
  }
  return std::nullopt;
}

Setter TurnsOn(bool& flag) {
  return [&flag](std::string_view, std::string) { flag = true; };
}

Option HelpOption(Setter set) {
  return {{"-h", "--help"}, "", Tr("показать эту справку"), std::move(set), "", true};
}

Option VersionOption(Setter set) {
  return {{"-V", "--version"}, "", Tr("показать версию"), std::move(set), "", true};
}

std::vector<Option> WithHelpAndVersion(std::string_view program, std::string (*help)(),
                                       std::vector<Option> options) {
  options.push_back(HelpOption(PrintsAndExits(program, help)));
  options.push_back(
      VersionOption(PrintsAndExits(program, [program] { return VersionText(program); })));
  return options;
}

std::string OptionsHelp(std::span<const Option> options) {
  std::string text;
  for (const Option& option : options) {
    const std::string names = NamesColumn(option);
    const std::size_t width = Width(names);
    text += names;
    if (width + 2 <= kHelpColumn) {
      text.append(kHelpColumn - width, ' ');
    } else {
      text.append("\n").append(kHelpColumn, ' ');
    }
    std::string_view help = option.help;
    for (std::size_t end; (end = help.find('\n')) != std::string_view::npos;) {
      text.append(help.substr(0, end)).append("\n").append(kHelpColumn, ' ');
      help.remove_prefix(end + 1);
    }
    text.append(help).append("\n");
  }
  return text;
}

std::string HelpText(std::string_view usage, std::string_view about,
                     std::span<const Option> options, std::string_view details) {
  std::string text(usage);
  text.append("\n").append(about).append(Tr("\nПараметры:\n")).append(OptionsHelp(options));
  return text.append("\n").append(details);
}

}  // namespace cli
