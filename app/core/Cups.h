// Ours: printing through CUPS (libcups): the printers the print server has, and a PDF file sent to
// one of them as a PDF job whose state is followed until it is done or fails.
//
// The server is the one libcups finds (CUPS_SERVER, ~/.cups/client.conf, the local
// scheduler). Nothing is printed silently wrong: a printer that is missing, stopped or
// not accepting jobs is refused before anything is sent, and a job that stops, aborts or
// is cancelled comes back as EPrintError with the printer's own words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "marquill/platform/Exceptions.h"

struct _http_s;  // libcups' http_t

namespace marquill::app {

// The print server cannot be reached, the printer is missing or stopped, or a job failed.
class EPrintError : public platform::Exception {
 public:
  using Exception::Exception;
};

struct TPrinterInfo {
  std::string name;
  std::string description;  // printer-info, often the model or a place
  std::string location;
  bool isDefault = false;
  // "idle", "printing" or "stopped", and what the printer says about it.
  std::string state;
  std::string stateMessage;
  std::vector<std::string> reasons;  // printer-state-reasons other than "none"
  bool acceptingJobs = true;
};

// A job's options beyond the document: how many copies, which pages ("1-3,5"), and
// further CUPS options by name (a tray: InputSlot or media-source).
struct TPrintJobOptions {
  int copies = 1;
  std::string pages;
  std::vector<std::pair<std::string, std::string>> extra;
};

// What happened to a job: its id, its last state ("queued", "printing", "done",
// "stopped", "cancelled", "aborted") and the message that came with it.
struct TPrintJobResult {
  int id = 0;
  std::string state;
  std::string message;
};

// Called on each change of a job's state, with the state and the message.
using TJobStateEvent = std::function<void(const TPrintJobResult&)>;

// Checks a page range as CUPS takes it ("1-3,5,8-"): numbers from 1, ranges ascending.
// Raises EPrintError saying what is wrong.
void CheckPageRanges(const std::string& pages);

class TCupsClient {
 public:
  TCupsClient();
  ~TCupsClient();
  TCupsClient(const TCupsClient&) = delete;
  TCupsClient& operator=(const TCupsClient&) = delete;

  // host:port or socket path of the server in use, for messages.
  static std::string ServerName();

  std::vector<TPrinterInfo> Printers();
  // The default printer's name; EPrintError when the server has none.
  std::string DefaultPrinter();
  // The printer of this name; EPrintError "no printer NAME" when the server lacks it.
  TPrinterInfo Printer(const std::string& name);

  // Sends `pdf` to `printer` as one PDF job titled `title`, unscaled on A4 paper, and
  // returns the job's id. Refuses (EPrintError, nothing sent) a printer that is missing,
  // stopped or not accepting jobs.
  int Submit(const std::string& printer, const std::filesystem::path& pdf, const std::string& title,
             const TPrintJobOptions& options);
  // Follows the job until it is done (returned), or it fails, or its printer stops
  // while it waits (EPrintError with the printer's message; a stopped job stays in the
  // queue and the message says so), or `timeoutSeconds` pass (EPrintError).
  TPrintJobResult Wait(const std::string& printer, int job, double timeoutSeconds,
                       const TJobStateEvent& onState = {});
  // The job's state now.
  TPrintJobResult JobState(int job);
  void Cancel(int job);

 private:
  struct THttpClose {
    void operator()(_http_s* http) const;
  };
  std::unique_ptr<_http_s, THttpClose> http_;
};

}  // namespace marquill::app
