// Ends the test program when a step runs far longer than it may, so that a
// test of code that used to hang (and grow without bound) fails at once
// instead of holding up the whole run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace marquill::test {

class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, std::string what)
      : FThread([this, limit, what = std::move(what)] {
          std::unique_lock<std::mutex> lock(FMutex);
          if (!FDone.wait_for(lock, limit, [this] { return FFinished; })) {
            std::fprintf(stderr, "%s did not end within %lld s\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FFinished = true;
    }
    FDone.notify_one();
    FThread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex FMutex;
  std::condition_variable FDone;
  bool FFinished = false;
  std::thread FThread;  // last: it starts once the others are made
};

}  // namespace marquill::test
