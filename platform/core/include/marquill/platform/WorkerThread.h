// Threads the libraries start to work beside the caller's (a spool's writer,
// a cursor reading ahead).
#pragma once

#include <functional>
#include <thread>

#include "marquill/platform/Export.h"

namespace marquill::platform {

// Starts `work` on a new thread that blocks every signal but those a fault
// raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS). A
// signal sent to the process then goes to one of the program's own threads,
// which decide when it may end: a file being copied over a hard-linked
// target holds SIGINT, SIGTERM and SIGHUP on its thread until the copy is
// complete (TAtomicFile), and a helper thread must not take them meanwhile.
MARQUILL_API std::thread StartWorkerThread(std::function<void()> work);

}  // namespace marquill::platform
