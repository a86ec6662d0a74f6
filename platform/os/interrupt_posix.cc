// Interrupts on POSIX systems: a thread of its own waits for the signals, which every other
// thread blocks, so that the note and the clean-up run as ordinary code (a signal handler could
// neither lock the log or the list nor touch their strings), then ends the program with the
// signal itself.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "platform/os/interrupt.h"

namespace check::os {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

[[noreturn]] void WaitForInterrupt(sigset_t interrupts) {
  int signal = SIGTERM;
  while (::sigwait(&interrupts, &signal) != 0) {
  }
  WriteInterruptNote();
  RemoveListedTemporaries([](const std::string& path) { ::unlink(path.c_str()); });
  // As the signal would have ended the program: its default action, delivered to this thread.
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (const int signal : kInterrupts) {
    // A signal the program was started with ignored (nohup, a background job) stays so.
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    sigaddset(&interrupts, signal);
  }
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  try {
    std::thread(WaitForInterrupt, interrupts).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the signals keep their default action, temporaries and all.
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
}

}  // namespace check::os
