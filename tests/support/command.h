// A command the tests run as a user's script would, and what it gave back.
#pragma once

#include <string>

#ifndef _WIN32
#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/files.h"
#endif

namespace testing_dv {

struct Result {
  int status;  // the exit status; -1 when the command did not exit
  std::string out;
  std::string err;
};

#ifndef _WIN32
// Runs `command` with sh in folder `dir`, in the C locale (the messages the tests expect) and
// with standard input closed, its standard error into file `err`. `command` sends its standard
// output where it likes; file `out` is read back as it.
inline Result RunInFolder(const std::string& dir, const std::string& command,
                          const std::string& out, const std::string& err) {
  const std::string line =
      "cd '" + dir + "' && LC_ALL=C " + command + " 2>'" + err + "' </dev/null";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}
#endif

}  // namespace testing_dv
