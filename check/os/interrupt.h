// An interrupted program leaves no temporary file behind: the files the outputs are written to
// before they take their names are listed while they exist, and an interrupt removes what is
// listed before the program ends as the interrupt would have ended it. One implementation of
// the interrupt per platform (interrupt_posix.cc, interrupt_win32.cc); the list is shared.
#pragma once

#include <string>

namespace check::os {

// To be called first, before any other thread starts. From then on SIGINT, SIGTERM and SIGHUP
// (those the program was not started with ignored), on Windows Ctrl-C, Ctrl-Break and the
// console's closing, remove every listed temporary file and end the program with the signal.
// SIGPIPE is ignored: a write to a pipe whose reader has gone fails with EPIPE, and is told as
// any failed write is.
void RemoveTemporariesOnInterrupt();

// The list of temporary files, held while one is made and listed, or renamed or removed and
// struck off: an interrupt meanwhile waits, so that it never misses a file nor removes one
// that has taken its name.
class TemporaryList {
 public:
  TemporaryList();
  TemporaryList(const TemporaryList&) = delete;
  TemporaryList& operator=(const TemporaryList&) = delete;
  ~TemporaryList();

  void Add(const std::string& path);
  void Remove(const std::string& path);
};

// For the platform's interrupt: takes the list for good (no file is made, renamed or removed
// after it) and removes every listed file with `remove`.
void RemoveListedTemporaries(void (*remove)(const std::string& path));

}  // namespace check::os
