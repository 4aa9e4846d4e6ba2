// Ours: the CUPS client: printers and their states, PDF jobs sent and followed, over libcups' IPP.
#include "Cups.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "marquill/platform/Text.h"

namespace marquill::app {

namespace {

using platform::EscapeForMessage;

// Reads libcups' record of the last request on this thread, so it must be called before another
// libcups call replaces that record. A null or empty text becomes "unknown error", so messages
// built from it never end in nothing.
std::string LastError() {
  const char* text = cupsLastErrorString();
  return text != nullptr && *text != '\0' ? text : "unknown error";
}

// The request pointer owned until ippDelete.
struct TIppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using TIpp = std::unique_ptr<ipp_t, TIppDelete>;

// Builds the printer's URI through libcups rather than by joining strings, so that characters not
// allowed in a URI are percent-encoded: "Front Desk" becomes /printers/Front%20Desk. The host is
// always localhost because the URI only names the printer; the request itself travels over the
// connection in http_.
std::string PrinterUri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", name.c_str());
  return uri;
}

std::string StringOf(ipp_t* response, const char* name) {
  // IPP_TAG_ZERO matches an attribute of any value type, so text and keyword attributes can both
  // be read here. Only the first value is taken, and a missing attribute gives an empty string.
  ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
  if (a == nullptr) return {};
  const char* text = ippGetString(a, 0, nullptr);
  return text != nullptr ? text : std::string();
}

// Shared by Printers and Printer, and matched by name in ReadPrinter. A further attribute has to
// be added both here and there before it reaches TPrinterInfo.
const char* const kPrinterAttributes[] = {
    "printer-name",          "printer-info",          "printer-location",         "printer-state",
    "printer-state-message", "printer-state-reasons", "printer-is-accepting-jobs"};

// Any value other than idle or processing counts as stopped, which makes Submit refuse the printer
// and Wait give up on it.
std::string PrinterStateName(int state) {
  switch (state) {
    case IPP_PSTATE_IDLE:
      return "idle";
    case IPP_PSTATE_PROCESSING:
      return "printing";
    default:
      return "stopped";
  }
}

// The attributes of one printer from `first` up to the next group separator.
TPrinterInfo ReadPrinter(ipp_attribute_t*& attr, ipp_t* response) {
  TPrinterInfo info;
  // `attr` is a reference and moves together with the response's own cursor, so the caller goes on
  // from where this loop ends: at the separator after the group, or at null. Called with null, it
  // returns a TPrinterInfo with its defaults.
  for (; attr != nullptr && ippGetGroupTag(attr) == IPP_TAG_PRINTER;
       attr = ippNextAttribute(response)) {
    const std::string name = ippGetName(attr) != nullptr ? ippGetName(attr) : "";
    const char* text = ippGetString(attr, 0, nullptr);
    if (name == "printer-name" && text != nullptr) info.name = text;
    if (name == "printer-info" && text != nullptr) info.description = text;
    if (name == "printer-location" && text != nullptr) info.location = text;
    if (name == "printer-state-message" && text != nullptr) info.stateMessage = text;
    if (name == "printer-state") info.state = PrinterStateName(ippGetInteger(attr, 0));
    if (name == "printer-is-accepting-jobs") info.acceptingJobs = ippGetBoolean(attr, 0) != 0;
    // This attribute can hold several values, so each one is read. "none" is the keyword for
    // having no reason and is left out, so an empty list means nothing is wrong.
    if (name == "printer-state-reasons") {
      for (int i = 0; i < ippGetCount(attr); ++i) {
        const char* reason = ippGetString(attr, i, nullptr);
        if (reason != nullptr && std::string(reason) != "none") info.reasons.emplace_back(reason);
      }
    }
  }
  return info;
}

// What a stopped or failing printer says: its message, else its reasons.
std::string PrinterTrouble(const TPrinterInfo& info) {
  // Message and reasons are joined, not chosen between: the message "Paused" with the reasons
  // "paused" and "media-empty" gives "Paused; media-empty". With neither, the result is empty and
  // callers leave out the parentheses.
  std::string text = info.stateMessage;
  for (const std::string& reason : info.reasons) {
    if (reason == "paused") continue;  // the stopped state itself
    text += text.empty() ? "" : "; ";
    text += reason;
  }
  return text;
}

// Wait compares these names literally, so a changed word must be changed there too. "done",
// "aborted", "cancelled" and "stopped" end its loop, while "queued", "printing" and "unknown" keep
// it polling. A held job is shown as queued.
std::string JobStateName(int state) {
  switch (state) {
    case IPP_JSTATE_PENDING:
    case IPP_JSTATE_HELD:
      return "queued";
    case IPP_JSTATE_PROCESSING:
      return "printing";
    case IPP_JSTATE_STOPPED:
      return "stopped";
    case IPP_JSTATE_CANCELED:
      return "cancelled";
    case IPP_JSTATE_ABORTED:
      return "aborted";
    case IPP_JSTATE_COMPLETED:
      return "done";
    default:
      return "unknown";
  }
}

}  // namespace

// Walks the text once from left to right, with `last` holding the highest page covered so far. For
// "1-3,5,8-", `last` goes from 0 to 3, then 5, then 8, and the open end is accepted because
// nothing follows it. "5,5" is refused since 5 is not above 5, but "3-3" passes.
void CheckPageRanges(const std::string& pages) {
  // "N", "N-M", "N-" separated by commas, each range after the one before.
  long last = 0;
  std::size_t at = 0;
  // Always throws, so the code after a call to it runs only when the check has passed.
  const auto wrong = [&](const char* why) {
    throw EPrintError("--pages \"" + EscapeForMessage(pages) + "\" is not a page range (" + why +
                      "); write it as 1-3,5,8-");
  };
  if (pages.empty()) wrong("it is empty");
  bool open = false;
  while (at < pages.size()) {
    if (open) wrong("an open range like 8- must come last");
    // Reads one number at `at` and leaves `at` on the first character after it.
    const auto number = [&]() -> long {
      long value = 0;
      const std::size_t start = at;
      while (at < pages.size() && pages[at] >= '0' && pages[at] <= '9') {
        value = value * 10 + (pages[at] - '0');
        // Tested after each digit, so a long run of digits is refused before `value` can overflow.
        // 1000000 itself is still accepted.
        if (value > 1000000) wrong("a page number is too large");
        ++at;
      }
      if (at == start) wrong("a page number is missing");
      if (value < 1) wrong("pages count from 1");
      return value;
    };
    const long from = number();
    if (from <= last) wrong("the ranges must go up and not overlap");
    last = from;
    if (at < pages.size() && pages[at] == '-') {
      ++at;
      if (at == pages.size() || pages[at] == ',') {
        // Only noted here and refused at the top of the next round: in "8-,9" the comma is
        // consumed first, then the 9 meets the open range.
        open = true;
      } else {
        const long to = number();
        if (to < from) wrong("a range ends before it starts");
        last = to;
      }
    }
    if (at < pages.size()) {
      if (pages[at] != ',') wrong("only digits, '-' and ',' belong in it");
      ++at;
      // A trailing comma would otherwise end the loop unnoticed, since no further number is asked
      // for.
      if (at == pages.size()) wrong("it ends with a comma");
    }
  }
}

void TCupsClient::THttpClose::operator()(_http_s* http) const {
  httpClose(http);
}

TCupsClient::TCupsClient() {
  // Connects in blocking mode and gives up after 30000 milliseconds. Host, port and encryption
  // come from libcups' own settings, so they agree with what ServerName reports.
  http_.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                           nullptr));
  if (http_ == nullptr) {
    throw EPrintError("cannot reach the print server (CUPS at " + ServerName() +
                      "): " + LastError());
  }
}

TCupsClient::~TCupsClient() = default;

std::string TCupsClient::ServerName() {
  const char* server = cupsServer();
  std::string name = server != nullptr ? server : "";
  // A name starting with '/' is a socket path and has no port, and a name with a colon is kept as
  // it is. Otherwise the port is added: "printhost" with port 631 becomes "printhost:631".
  if (!name.empty() && name[0] != '/' && name.find(':') == std::string::npos) {
    name += ":" + std::to_string(ippPort());
  }
  return name;
}

std::vector<TPrinterInfo> TCupsClient::Printers() {
  TIpp request(ippNewRequest(IPP_OP_CUPS_GET_PRINTERS));
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kPrinterAttributes)), nullptr, kPrinterAttributes);
  // cupsDoRequest frees the request it is given, so ownership is released to it; keeping it in
  // `request` would free it twice. The response is ours to free.
  TIpp response(cupsDoRequest(http_.get(), request.release(), "/"));
  std::vector<TPrinterInfo> printers;
  if (response == nullptr || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    // A server without printers answers "not found".
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return printers;
    throw EPrintError("cannot list the printers of " + ServerName() + ": " + LastError());
  }
  std::string defaultName;
  try {
    // Having no default printer is no reason to fail the list. `defaultName` then stays empty and
    // no printer is marked, because printers without a name are skipped below.
    defaultName = DefaultPrinter();
  } catch (const EPrintError&) {
  }
  ipp_attribute_t* attr = ippFirstAttribute(response.get());
  while (attr != nullptr) {
    // Skips the operation attributes at the front and the separators between printers. ReadPrinter
    // is therefore entered on a printer attribute and moves at least one step, so the loop always
    // ends.
    if (ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
      attr = ippNextAttribute(response.get());
      continue;
    }
    TPrinterInfo info = ReadPrinter(attr, response.get());
    if (info.name.empty()) continue;
    info.isDefault = info.name == defaultName;
    printers.push_back(std::move(info));
  }
  return printers;
}

std::string TCupsClient::DefaultPrinter() {
  // LPDEST, PRINTER, the user's lpoptions and then the server's default, as lp does.
  cups_dest_t* dest = cupsGetNamedDest(http_.get(), nullptr, nullptr);
  if (dest == nullptr) {
    throw EPrintError("the print server (CUPS at " + ServerName() +
                      ") has no default printer: name one with --printer (see marquill "
                      "printers)");
  }
  // The name is copied before the destination that holds it is freed.
  std::string name = dest->name;
  cupsFreeDests(1, dest);
  return name;
}

TPrinterInfo TCupsClient::Printer(const std::string& name) {
  TIpp request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               PrinterUri(name).c_str());
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kPrinterAttributes)), nullptr, kPrinterAttributes);
  TIpp response(cupsDoRequest(http_.get(), request.release(), "/"));
  // Tested before the general failure, so that a mistyped name gets its own message rather than a
  // server error.
  if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    throw EPrintError("there is no printer \"" + EscapeForMessage(name) + "\" on " + ServerName() +
                      " (marquill printers lists them); nothing was printed");
  }
  if (response == nullptr || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    throw EPrintError("cannot ask " + ServerName() + " about the printer \"" +
                      EscapeForMessage(name) + "\": " + LastError());
  }
  ipp_attribute_t* attr = ippFirstAttribute(response.get());
  while (attr != nullptr && ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
    attr = ippNextAttribute(response.get());
  }
  TPrinterInfo info = ReadPrinter(attr, response.get());
  // isDefault is not filled in here; only Printers compares against the default.
  if (info.name.empty()) info.name = name;
  return info;
}

int TCupsClient::Submit(const std::string& printer, const std::filesystem::path& pdf,
                        const std::string& title, const TPrintJobOptions& options) {
  // The printer, copies, page range and file are all checked before cupsCreateJob, so a refusal up
  // to there leaves no job on the server.
  const TPrinterInfo info = Printer(printer);
  const std::string shown = "\"" + EscapeForMessage(printer) + "\"";
  if (info.state == "stopped") {
    const std::string trouble = PrinterTrouble(info);
    throw EPrintError("the printer " + shown + " is stopped" +
                      (trouble.empty() ? "" : " (" + trouble + ")") +
                      "; nothing was printed (start it again, e.g. cupsenable " + printer + ")");
  }
  if (!info.acceptingJobs) {
    throw EPrintError("the printer " + shown + " does not accept jobs now" +
                      (info.stateMessage.empty() ? "" : " (" + info.stateMessage + ")") +
                      "; nothing was printed (cupsaccept " + printer + " lets it take them)");
  }
  if (options.copies < 1 || options.copies > 999) {
    throw EPrintError("--copies is from 1 to 999, not " + std::to_string(options.copies));
  }
  if (!options.pages.empty()) CheckPageRanges(options.pages);
  std::ifstream in(pdf, std::ios::binary);
  if (!in) throw EPrintError("cannot read the file to print, " + EscapeForMessage(pdf.native()));

  cups_option_t* list = nullptr;
  int count = 0;
  // The documents are A4 and print as they are: no fitting to the paper, so that data
  // lands where the layout (and a pre-printed form) has it.
  count = cupsAddOption("media", "A4", count, &list);
  count = cupsAddOption("print-scaling", "none", count, &list);
  count = cupsAddOption("copies", std::to_string(options.copies).c_str(), count, &list);
  if (!options.pages.empty())
    count = cupsAddOption("page-ranges", options.pages.c_str(), count, &list);
  // Added last on purpose to note: cupsAddOption replaces an option of the same name, so an entry
  // here overrides the media, scaling, copies or pages set above.
  for (const auto& [name, value] : options.extra) {
    count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
  }
  const int job = cupsCreateJob(http_.get(), printer.c_str(), title.c_str(), count, list);
  // The options are needed only for creating the job and are freed before the result is tested, so
  // the throw below does not leak them.
  cupsFreeOptions(count, list);
  if (job == 0) {
    throw EPrintError("the printer " + shown + " refused the job: " + LastError() +
                      "; nothing was printed");
  }
  // HTTP_STATUS_CONTINUE means the server is ready for data. The final 1 marks this as the job's
  // last document, so the job need not wait for more.
  bool sent = cupsStartDocument(http_.get(), printer.c_str(), job, title.c_str(), CUPS_FORMAT_PDF,
                                1) == HTTP_STATUS_CONTINUE;
  char buffer[65536];
  while (sent && in) {
    in.read(buffer, sizeof buffer);
    // The last read usually comes up short and sets the stream's end and fail flags, yet its bytes
    // still have to be sent. A file of 100000 bytes goes out as 65536 and then 34464. A file that
    // ends exactly on a buffer boundary gives one more read of 0 bytes, which is not written.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0 && cupsWriteRequestData(http_.get(), buffer, got) != HTTP_STATUS_CONTINUE) {
      sent = false;
    }
  }
  // The loop also ends on a read error; only reaching the end of the file shows that the whole
  // document was read.
  if (!in.eof()) sent = false;
  // Called even after a failed write, to close the document request before the connection is used
  // for the cancellation.
  const ipp_status_t finished = cupsFinishDocument(http_.get(), printer.c_str());
  if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
    // Taken before cupsCancelJob2, which would replace the error with its own outcome.
    const std::string why = LastError();
    cupsCancelJob2(http_.get(), printer.c_str(), job, 0);
    throw EPrintError("the document could not be sent to " + shown + ": " + why +
                      "; the job was cancelled, nothing was printed");
  }
  return job;
}

TPrintJobResult TCupsClient::JobState(int job) {
  TIpp request(ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES));
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/jobs/%d", job);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  static const char* const kAttributes[] = {"job-state", "job-state-message",
                                            "job-printer-state-message", "job-state-reasons"};
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
  TIpp response(cupsDoRequest(http_.get(), request.release(), "/"));
  if (response == nullptr || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    throw EPrintError("cannot ask " + ServerName() + " about job " + std::to_string(job) + ": " +
                      LastError());
  }
  TPrintJobResult result;
  result.id = job;
  // A response without job-state is read as 0, which JobStateName turns into "unknown".
  ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
  result.state = JobStateName(state != nullptr ? ippGetInteger(state, 0) : 0);
  // The printer's message is preferred, and the job's own is used only when that is empty.
  result.message = StringOf(response.get(), "job-printer-state-message");
  if (result.message.empty()) result.message = StringOf(response.get(), "job-state-message");
  return result;
}

void TCupsClient::Cancel(int job) {
  // The job id alone identifies the job, so no printer is named. Pass an id that Submit returned:
  // libcups reads -1 as all jobs. The final 0 cancels without purging the job.
  cupsCancelJob2(http_.get(), nullptr, job, 0);
}

// Polls the job and then its printer until one of them settles the outcome. No path cancels the
// job, so after a timeout or a printer stop it is still on the server.
TPrintJobResult TCupsClient::Wait(const std::string& printer, int job, double timeoutSeconds,
                                  const TJobStateEvent& onState) {
  const auto start = std::chrono::steady_clock::now();
  std::string reported;
  const std::string shown = "\"" + EscapeForMessage(printer) + "\"";
  for (;;) {
    TPrintJobResult now = JobState(job);
    // `reported` starts empty and a state name never is, so the first state is always passed to
    // onState. Final states are passed too, before the return or throw below.
    if (now.state != reported) {
      reported = now.state;
      if (onState) onState(now);
    }
    // Tested before the printer is asked, so a job that finished counts as done even if its
    // printer stopped right afterwards.
    if (now.state == "done") return now;
    const std::string message = now.message.empty() ? "" : " (" + now.message + ")";
    if (now.state == "aborted") {
      throw EPrintError("job " + std::to_string(job) + " on " + shown + " failed" + message);
    }
    if (now.state == "cancelled") {
      throw EPrintError("job " + std::to_string(job) + " on " + shown + " was cancelled" + message);
    }
    if (now.state == "stopped") {
      throw EPrintError("job " + std::to_string(job) + " on " + shown + " stopped" + message +
                        "; it stays in the queue");
    }
    // A job waits while its printer stops (out of paper, a jam, a failing backend).
    const TPrinterInfo info = Printer(printer);
    if (info.state == "stopped") {
      const std::string trouble = PrinterTrouble(info);
      throw EPrintError("the printer " + shown + " stopped" +
                        (trouble.empty() ? "" : " (" + trouble + ")") + "; job " +
                        std::to_string(job) +
                        " stays in its queue and prints when it starts "
                        "again");
    }
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Checked after the polls, so even a timeout of 0 asks once. With 0.25 seconds and quick
    // answers, the polls fall near 0, 0.1, 0.2 and 0.3 seconds, and the last one throws. The
    // message drops the fraction and would show 0 s.
    if (waited >= timeoutSeconds) {
      throw EPrintError("job " + std::to_string(job) + " on " + shown + " is still " + now.state +
                        " after " + std::to_string(static_cast<int>(waited)) +
                        " s; it stays in the queue");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace marquill::app
