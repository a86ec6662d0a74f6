// quorvel.exe: the program's start-up on Windows. One window; it runs until that window is
// closed. Files named on the command line are its first drop; --help, --version and a wrong
// option are answered without a window.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/language_option.h"
#include "platform/os/wide.h"
#include "ui/command_line.h"
#include "ui/win32/MainUnit.h"

namespace {

// A program of the Windows subsystem starts without a console. Its answer goes where standard
// output was sent (a file, a pipe), else to the console of the program that started it; false
// when there is none (started from Explorer).
bool ReachConsole(bool to_stderr) {
  const HANDLE handle = ::GetStdHandle(to_stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return true;
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  std::FILE* stream = nullptr;
  if (::freopen_s(&stream, "CONOUT$", "w", to_stderr ? stderr : stdout) != 0) return false;
  cli::SetUpConsole();
  return true;
}

int Answer(const ui::WindowAnswer& answer) {
  if (ReachConsole(answer.to_stderr)) return ui::PrintAnswer(answer);
  ::MessageBoxW(nullptr, check::os::Widen(answer.text).c_str(),
                check::os::Widen(kApplicationTitle).c_str(),
                MB_OK | (answer.to_stderr ? MB_ICONSTOP : MB_ICONINFORMATION));
  return answer.status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  try {
    const std::vector<std::string> args = cli::Arguments(0, nullptr);
    cli::SpeakChosenLanguage(args, check::ProgramPlaces().settings_dir);
    const ui::WindowArguments arguments = ui::ParseWindowArguments(
        std::vector<std::string>(args.empty() ? args.end() : args.begin() + 1, args.end()));
    if (const std::optional<ui::WindowAnswer> answer = ui::AnswerWithoutWindow(arguments)) {
      return Answer(*answer);
    }
    TForm1 form;
    ::ShowWindow(form.Handle(), show);
    form.DropPaths(arguments.paths);
    RunMessageLoop(form);
  } catch (const std::exception& error) {
    ApplicationShowException(error);
    return 1;
  }
  return 0;
}
