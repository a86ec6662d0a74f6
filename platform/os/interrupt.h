// An interrupted program leaves no temporary file behind, and a log that says so: the files the
// outputs are written to before they take their names are listed while they exist, and an
// interrupt has the program's last words written (SetInterruptNote), removes what is listed,
// and ends the program as the interrupt would have ended it. One implementation of
// the interrupt per platform (interrupt_posix.cc, interrupt_win32.cc); the list is shared.
#pragma once

#include <string>

namespace check::os {

// To be called first, before any other thread starts. From then on SIGINT, SIGTERM and SIGHUP
// (those the program was not started with ignored), on Windows Ctrl-C, Ctrl-Break, the
// console's closing, the user's logging off and the system's shutdown, call the note, remove
// every listed temporary file and end the program with the signal (on Windows as Ctrl-C ends
// it). All of it runs in a thread of its own as ordinary code, never in a signal handler.
// SIGPIPE is ignored: a write to a pipe whose reader has gone fails with EPIPE, and is told as
// any failed write is.
void RemoveTemporariesOnInterrupt();

// What the interrupt has written before the program ends (a run's last line), in the thread
// that handles the interrupt while the program's other threads go on; null: nothing. Replaces
// the note before.
void SetInterruptNote(void (*note)());

// For the platform's interrupt: calls the note, if any.
void WriteInterruptNote();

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
