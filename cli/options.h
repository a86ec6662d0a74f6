// A program's options as one table: the command line is read by it and the help's list of
// options is printed from it, so what the program takes and what it says it takes cannot part.
// Every program reads its arguments the same way: in their order, the first wrong one or the
// first that ends the program (help, version) decides; "--" ends the options; "-", "" and any
// argument not beginning with "-" are paths.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/language.h"

namespace cli {

// Does what an option asks, given the name it came by and its value ("" for none); may end the
// program.
using Setter = std::function<void(std::string_view name, std::string value)>;

struct Option {
  // Its names, as the help lists them ("-o", "--output"); an argument is one of them, or
  // "NAME=VALUE" for an option that takes a value.
  std::vector<std::string_view> names;
  // The value's name in the help ("ФАЙЛ"); empty for an option that takes none. A value is
  // the next argument, whatever it is, or what follows "=".
  std::string_view value;
  // What the help says of it: lines with '\n' between them, each under the one before.
  std::string_view help;
  // Empty for a row the help shows and the reading itself does ("--").
  Setter set;
  // Said of a missing value after "после NAME": what the option wants.
  std::string_view missing = check::Tr("нужно значение");
  // Nothing after it is read (help, version): what it asked is what the program does.
  bool ends = false;
};

// A setter that turns `flag` on.
Setter TurnsOn(bool& flag);
// A setter that keeps the value in `field` (a string, or an optional one): the last one given
// counts.
template <typename Field>
Setter Keeps(Field& field) {
  return [&field](std::string_view, std::string value) { field = std::move(value); };
}

// "-h, --help" and "-V, --version", doing `set`: nothing after them is read.
Option HelpOption(Setter set);
Option VersionOption(Setter set);
// A command-line program's table: its own `options`, then -h and -V, which print `help()` or
// its version to standard output and end the program with status 0, or kExitTrouble when
// standard output did not take it (see StatusAfterStdout).
std::vector<Option> WithHelpAndVersion(std::string_view program, std::string (*help)(),
                                       std::vector<Option> options);

// Takes an argument no option names, with `i` at it: returns whether it took it, `i` moved past
// the arguments it took; or sets `wrong` to what is wrong with it.
using OtherArgument =
    std::function<bool(const std::vector<std::string>& args, std::size_t& i, std::string& wrong)>;

// Reads args[first...] by `options`, giving each path to `path` in its order and an argument
// no option names to `other`, when given, before calling it unknown. Returns what is wrong,
// in words (a name escaped as a terminal shows it): an unknown option or a missing value, the
// first met; nullopt when there is none.
std::optional<std::string> ReadArguments(const std::vector<std::string>& args, std::size_t first,
                                         std::span<const Option> options,
                                         const std::function<void(const std::string&)>& path,
                                         const OtherArgument& other = {});

// The help's list of `options`, a line per option and its help words beside it, from a column
// of their own.
std::string OptionsHelp(std::span<const Option> options);

// A program's whole help: `usage`, then `about`, the options under "Параметры:", `details`,
// each part after an empty line.
std::string HelpText(std::string_view usage, std::string_view about,
                     std::span<const Option> options, std::string_view details);

}  // namespace cli
