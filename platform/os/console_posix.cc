// The console's calls on POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/console.h"

namespace check::os {

std::vector<std::string> ConsoleArguments(int argc, char** argv) { return {argv, argv + argc}; }

bool SetUpConsoleEscapes() { return ::isatty(STDERR_FILENO) == 1; }

bool StdoutIsConsole() { return ::isatty(STDOUT_FILENO) == 1; }

bool HoldClosedStandardStreams() {
  bool stdout_closed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      if (fd == STDOUT_FILENO) stdout_closed = true;
      // open takes the lowest free number: this one, the lower ones being open by now.
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
  return stdout_closed;
}

}  // namespace check::os
