// quorvel-drop-bench.exe: times one drop on the real Windows window, for comparing the
// window's check with quorvel-check's on the same files. Not part of the program users get.
//   quorvel-drop-bench LOG_DIR FILE...
// The drop arrives as WM_DROPFILES with a drop handle such as the shell makes; the options are
// the defaults and are neither read from nor saved to the program's folder. Prints the seconds
// from the drop to the end of the run's summary, the processor seconds (user + kernel) the
// process spent meanwhile, and the log's path.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <chrono>
#include <cstdio>

#include "platform/os/wide.h"
#include "ui/win32/MainUnit.h"
#include "ui/win32/shell_drop.h"

namespace {

double ProcessorSeconds() {
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    return static_cast<double>(ULARGE_INTEGER{{t.dwLowDateTime, t.dwHighDateTime}}.QuadPart) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc < 3) {
    std::fprintf(stderr, "usage: quorvel-drop-bench LOG_DIR FILE...\n");
    return 2;
  }
  const std::string log_dir = check::os::Narrow(argv[1]);
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) files.push_back(check::os::Narrow(argv[i]));
  ::LocalFree(argv);

  // A folder for the settings that nobody keeps: the defaults, never saved where they count.
  TForm1 form(FormPlaces{log_dir + "\\no-settings", log_dir, nullptr});
  ::ShowWindow(form.Handle(), SW_SHOWNORMAL);
  ::UpdateWindow(form.Handle());

  const auto start = std::chrono::steady_clock::now();
  const double start_cpu = ProcessorSeconds();
  ::PostMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeShellDrop(files)), 0);
  MSG message;
  while (form.LogFileName().empty() || form.Busy()) {
    if (::GetMessageW(&message, nullptr, 0, 0) <= 0) break;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f %.3f %s\n", took.count(), ProcessorSeconds() - start_cpu,
              form.LogFileName().c_str());
  return 0;
}
