// Helper threads that leave the program's signals to the program.
#include "marquill/platform/WorkerThread.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace marquill::platform {

std::thread StartWorkerThread(std::function<void()> work) {
  // Blocked here and inherited: a thread that blocked them itself would be
  // open to a signal for the moment before it does.
  sigset_t blocked, previous;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
    sigdelset(&blocked, fault);
  }
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  struct Restore {
    sigset_t mask;
    ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  return std::thread(std::move(work));
}

}  // namespace marquill::platform
