// quorvel: the program's start-up. One window; it runs until that window is closed. Files named
// on the command line (a desktop's "Open with") are its first drop; --help, --version and a
// wrong option are answered before the toolkit looks for a display.
#include <QApplication>
#include <array>
#include <string>
#include <vector>

#include "cli/console.h"
#include "ui/MainUnit.h"
#include "ui/command_line.h"

namespace {

// The options Qt takes for itself; the toolkit is given these alone, never a file's name.
constexpr std::array<ui::ToolkitOption, 16> kQtOptions{{
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qmljsdebugger", true},
    {"-qwindowgeometry", true},
    {"-qwindowicon", true},
    {"-qwindowtitle", true},
    {"-reverse", false},
    {"-session", true},
    {"-display", true},
    {"-geometry", true},
    {"-style", true},
    {"-stylesheet", true},
    {"-widgetcount", false},
    {"-nograb", false},
}};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = cli::Arguments(argc, argv);
  const ui::WindowArguments arguments =
      ParseWindowArguments(std::vector<std::string>(args.begin() + 1, args.end()), kQtOptions);
  if (const std::optional<ui::WindowAnswer> answer = ui::AnswerWithoutWindow(arguments)) {
    return ui::PrintAnswer(*answer);
  }
  // Qt keeps pointers into its arguments for the program's whole run.
  std::vector<std::string> toolkit_args{args.front()};
  toolkit_args.insert(toolkit_args.end(), arguments.toolkit.begin(), arguments.toolkit.end());
  std::vector<char*> toolkit_argv;
  for (std::string& arg : toolkit_args) toolkit_argv.push_back(arg.data());
  toolkit_argv.push_back(nullptr);
  int toolkit_argc = static_cast<int>(toolkit_args.size());
  QApplication application(toolkit_argc, toolkit_argv.data());
  QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  TForm1 form;
  // Its error boxes carry the window's icon too.
  QApplication::setWindowIcon(form.windowIcon());
  form.show();
  form.DropPaths(arguments.paths);
  return QApplication::exec();
}
