// quorvel: the program's start-up. One window; it runs until that window is closed. Files named
// on the command line (a desktop's "Open with") are its first drop; --help, --version and a
// wrong option are answered before the toolkit looks for a display.
#include <QApplication>
#include <QSessionManager>
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/language_option.h"
#include "platform/os/interrupt.h"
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

// The window whose run an interrupt (SIGTERM as a system shutting down sends it, SIGINT,
// SIGHUP) ends, for the last line of its log that says so.
std::atomic<TForm1*> interrupted_form{nullptr};

void NoteInterrupt() {
  if (TForm1* const form = interrupted_form.load()) form->InterruptRun();
}

}  // namespace

int main(int argc, char** argv) {
  // Before Qt starts its threads, which must block the signals as this one does.
  check::os::RemoveTemporariesOnInterrupt();
  const std::vector<std::string> args = cli::Arguments(argc, argv);
  cli::SpeakChosenLanguage(args, check::ProgramPlaces().settings_dir);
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
  interrupted_form = &form;
  check::os::SetInterruptNote(NoteInterrupt);
  // The session manager saying the session ends, or the toolkit quitting on its own, stops
  // the run going on with its log's last line.
  QObject::connect(&application, &QGuiApplication::commitDataRequest,
                   [&form](QSessionManager&) { form.SessionEnds(); });
  QObject::connect(&application, &QCoreApplication::aboutToQuit, [&form] { form.SessionEnds(); });
  // Its error boxes carry the window's icon too.
  QApplication::setWindowIcon(form.windowIcon());
  form.show();
  form.DropPaths(arguments.paths);
  const int status = QApplication::exec();
  interrupted_form = nullptr;
  return status;
}
