// The window program's command line: files, its own options, the toolkit's, and what it says
// without opening a window.
#include "ui/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#ifndef _WIN32
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"
#endif

namespace {

using Action = ui::WindowArguments::Action;
using Strings = std::vector<std::string>;

constexpr std::array<ui::ToolkitOption, 2> kToolkit{{{"-style", true}, {"-reverse", false}}};

TEST(ParseWindowArguments, Table) {
  const struct {
    const char* what;
    Strings args;
    Action action;
    Strings paths;
    Strings toolkit;
    std::string wrong;
  } cases[] = {
      // Files, "-" among them, in their order: the first drop.
      {"files", {"a.dv", "-", "b c.dv"}, Action::kOpen, {"a.dv", "-", "b c.dv"}, {}, ""},
      // Help and version in both spellings, wherever they stand; the first decides.
      {"--help", {"a.dv", "--help"}, Action::kHelp, {"a.dv"}, {}, ""},
      {"-h", {"-h", "--foo"}, Action::kHelp, {}, {}, ""},
      {"--version", {"--version", "-x"}, Action::kVersion, {}, {}, ""},
      {"-V", {"-V"}, Action::kVersion, {}, {}, ""},
      // An option the program does not know is refused, not taken for a file.
      {"unknown short", {"a.dv", "-x"}, Action::kWrong, {"a.dv"}, {}, "неизвестный параметр: -x"},
      {"unknown long", {"--foo"}, Action::kWrong, {}, {}, "неизвестный параметр: --foo"},
      {"escaped", {"-\x1b[2J"}, Action::kWrong, {}, {}, "неизвестный параметр: -\\x1b[2J"},
      // "--" ends the options: a file named "-x", or "--help".
      {"after --", {"--", "-x", "--help", "--"}, Action::kOpen, {"-x", "--help", "--"}, {}, ""},
      // The toolkit's own, with its value as the next argument or after "=", also with "--".
      {"toolkit options",
       {"-style", "fusion", "a.dv", "--reverse", "-style=x"},
       Action::kOpen,
       {"a.dv"},
       {"-style", "fusion", "--reverse", "-style=x"},
       ""},
      {"toolkit value missing", {"-style"}, Action::kWrong, {}, {}, "после -style нужно значение"},
      // A toolkit option without a value takes none after "=".
      {"toolkit flag with a value",
       {"-reverse=1"},
       Action::kWrong,
       {},
       {},
       "неизвестный параметр: -reverse=1"},
  };
  for (const auto& c : cases) {
    const ui::WindowArguments line = ui::ParseWindowArguments(c.args, kToolkit);
    EXPECT_EQ(line.action, c.action) << c.what;
    EXPECT_EQ(line.paths, c.paths) << c.what;
    EXPECT_EQ(line.toolkit, c.toolkit) << c.what;
    EXPECT_EQ(line.wrong, c.wrong) << c.what;
  }
}

#ifndef _WIN32
// Help, version and a wrong option are answered before the toolkit looks for a display: here
// there is none, and the toolkit would end the program.
TEST(WindowProgram, AnswersWithoutADisplay) {
  const testing_dv::TempDir dir;
  const struct {
    const char* what;
    std::string args;
    int status;
    std::string out;
    std::string err_start;
  } cases[] = {
      {"help", "--help", 0, ui::WindowHelpText(), ""},
      {"version", "-V", 0, "quorvel " QUORVEL_VERSION "\n", ""},
      {"unknown option", "-x a.dv", 2, "",
       "quorvel: неизвестный параметр: -x\n" + std::string(ui::kWindowUsage) +
           "Подробнее: quorvel --help\n"},
      {"unknown long option", "--foo", 2, "", "quorvel: неизвестный параметр: --foo\n"},
  };
  for (const auto& c : cases) {
    const testing_dv::Result result = testing_dv::RunInFolder(
        dir.path(),
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" QUORVEL_WINDOW_BINARY "' " +
            c.args + " >'" + dir.path() + "/out'",
        dir.path() + "/out", dir.path() + "/err");
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.err.substr(0, c.err_start.size()), c.err_start) << c.what;
    if (c.err_start.empty()) {
      EXPECT_EQ(result.err, "") << c.what;
    }
  }
}
#endif

}  // namespace
