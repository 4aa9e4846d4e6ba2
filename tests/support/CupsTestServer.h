// A CUPS scheduler of a test's own: its own cupsd (configuration, spool, log, cache and
// state folders in the test's output folder, a loopback port) with one PDF-writing
// cups-pdf queue whose files land in a folder of the test. The machine's own printing
// is not touched: the client side is pointed at it through CUPS_SERVER.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace marquill::test {

class CupsTestServer {
 public:
  // Starts cupsd in `dir` and adds the queue; Problem() says what failed.
  explicit CupsTestServer(const std::string& dir);
  ~CupsTestServer();
  CupsTestServer(const CupsTestServer&) = delete;
  CupsTestServer& operator=(const CupsTestServer&) = delete;

  // Whether cupsd and cups-pdf are installed; a test skips without them (fails in CI).
  static bool Installed();
  bool Running() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }

  // host:port, as CUPS_SERVER takes it (set for this process by the constructor).
  const std::string& Server() const { return server_; }
  // The queue's name, unique to this server.
  const std::string& Queue() const { return queue_; }
  // The folder cups-pdf writes the printed files into.
  const std::string& OutputFolder() const { return out_; }
  // The PDF files printed so far, oldest first.
  std::vector<std::string> PrintedFiles() const;
  // Waits up to `seconds` until there are `count` printed files.
  std::vector<std::string> WaitForPrinted(std::size_t count, double seconds = 60) const;
  // Runs an lpadmin-family command (cupsdisable, cupsenable, lpadmin) on this server.
  int Admin(const std::string& commandLine) const;
  // The scheduler's log, for failure messages.
  std::string Log() const;

 private:
  std::string dir_;
  std::string server_;
  std::string queue_;
  std::string out_;
  std::string confFile_;  // /etc/cups/cups-pdf-QUEUE.conf, removed again
  std::string problem_;
  pid_t pid_ = -1;
};

}  // namespace marquill::test

// Skips the test (or fails it under CI) when CUPS or cups-pdf is not installed, and
// fails it when the server does not start.
#define MARQUILL_REQUIRE_CUPS(server)                                                   \
  do {                                                                                  \
    if (!::marquill::test::CupsTestServer::Installed()) {                               \
      if (std::getenv("CI") != nullptr) FAIL() << "cupsd or cups-pdf is not installed"; \
      GTEST_SKIP() << "cupsd or cups-pdf is not installed";                             \
    }                                                                                   \
    ASSERT_TRUE((server).Running()) << (server).Problem() << "\n" << (server).Log();    \
  } while (0)
