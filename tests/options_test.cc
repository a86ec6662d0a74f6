// The one argument loop every program reads its command line with, and the help's list of
// options printed from the same table.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// What a table of a flag, an option with a value and help set, in the order they came.
struct Seen {
  Strings events;
  std::vector<cli::Option> Options() {
    const auto note = [this](std::string_view name, std::string value) {
      events.push_back(std::string(name) + "=" + value);
    };
    return {
        {{"--flag"}, "", "", note},
        {{"-o", "--output"}, "ФАЙЛ", "", note, "нужен файл"},
        cli::HelpOption(note),
    };
  }
};

TEST(ReadArguments, Table) {
  const struct {
    const char* what;
    Strings args;
    Strings events;  // options as "name=value", paths as "path:NAME"
    std::string wrong;
  } cases[] = {
      // Paths: "-", "" and names without a dash, in their order among the options.
      {"paths",
       {"a", "-", "", "--flag", "b"},
       {"path:a", "path:-", "path:", "--flag=", "path:b"},
       ""},
      // A value as the next argument, whatever it is, or after "=" (also an empty one), by
      // the name it came with; each repeat counts.
      {"values",
       {"-o", "--flag", "--output=x=y", "-o=", "-o", "-"},
       {"-o=--flag", "--output=x=y", "-o=", "-o=-"},
       ""},
      // A value missing at the end is told by the name given, with what the option wants.
      {"missing value", {"a", "--output"}, {"path:a"}, "после --output нужен файл"},
      // A flag takes no value; a short option no value glued to it; names are whole.
      {"flag with a value", {"--flag=1"}, {}, "неизвестный параметр: --flag=1"},
      {"glued value", {"-ox"}, {}, "неизвестный параметр: -ox"},
      {"prefix", {"--fl"}, {}, "неизвестный параметр: --fl"},
      {"escaped", {"-\x1b[2J"}, {}, "неизвестный параметр: -\\x1b[2J"},
      // The first wrong argument or the first that ends the reading decides.
      {"wrong first", {"--bad", "--help"}, {}, "неизвестный параметр: --bad"},
      {"help first", {"-h", "--bad", "x"}, {"-h="}, ""},
      // After "--" every argument is a path, "--" too.
      {"after --", {"--", "--flag", "--", "-h"}, {"path:--flag", "path:--", "path:-h"}, ""},
  };
  for (const auto& c : cases) {
    Seen seen;
    const std::vector<cli::Option> options = seen.Options();
    const std::optional<std::string> wrong =
        cli::ReadArguments(c.args, 0, options,
                           [&](const std::string& path) { seen.events.push_back("path:" + path); });
    EXPECT_EQ(seen.events, c.events) << c.what;
    EXPECT_EQ(wrong.value_or(""), c.wrong) << c.what;
  }
}

// An argument no option names goes to the program's own reader first, which may take the
// arguments after it or tell what is wrong with it.
TEST(ReadArguments, OtherArguments) {
  Seen seen;
  const std::vector<cli::Option> options = seen.Options();
  Strings taken;
  const cli::OtherArgument other = [&](const Strings& args, std::size_t& i, std::string& wrong) {
    if (args[i] != "-style") return false;
    if (i + 1 >= args.size()) wrong = "после -style нужно значение";
    if (!wrong.empty()) return false;
    taken = {args[i], args[i + 1]};
    ++i;
    return true;
  };
  const auto path = [&](const std::string& name) { seen.events.push_back("path:" + name); };
  EXPECT_EQ(cli::ReadArguments({"prog", "-style", "x", "a"}, 1, options, path, other),
            std::nullopt);
  EXPECT_EQ(taken, (Strings{"-style", "x"}));
  EXPECT_EQ(seen.events, Strings{"path:a"});
  EXPECT_EQ(cli::ReadArguments({"-style"}, 0, options, path, other), "после -style нужно значение");
  EXPECT_EQ(cli::ReadArguments({"-x"}, 0, options, path, other), "неизвестный параметр: -x");
}

// The help words begin in one column, counted in characters, not bytes; names too wide for it
// (less than two blanks to spare) have them on the next line; a row's further lines, and their own
// indent, stand under the first.
TEST(OptionsHelp, Layout) {
  const std::vector<cli::Option> options = {
      {{"-o", "--output"}, "ПАПКА", "куда", [](std::string_view, std::string) {}},
      {{"--include-clean", "--no-include-clean"}, "", "включать ли\n  подробно", nullptr},
      {{"--a-name-19-chars-x"}, "", "впритык", nullptr},
      {{"--a-name-of-20-chars"}, "", "узко", nullptr},
  };
  EXPECT_EQ(cli::OptionsHelp(options),
            "  -o, --output ПАПКА   куда\n"
            "  --include-clean, --no-include-clean\n"
            "                       включать ли\n"
            "                         подробно\n"
            "  --a-name-19-chars-x  впритык\n"
            "  --a-name-of-20-chars\n"
            "                       узко\n");
  EXPECT_EQ(cli::HelpText("Использование: x\n", "Делает.\n", {}, "Код выхода: 0.\n"),
            "Использование: x\n\nДелает.\n\nПараметры:\n\nКод выхода: 0.\n");
}

}  // namespace
