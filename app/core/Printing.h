// Ours: printing slips and invoices on paper: the PDF the export writes is what is sent to the
// printer (through CUPS, features/Cups.h), so paper and file always agree.
//
//   marquill print --slip N | --all | --date DAY [--layout slip|invoice] [--printer NAME]
//                  [--copies K] [--pages RANGE] [--form] [--embed-fonts]
//   marquill print --bill N | --billing-date YYYY-MM-DD [--issue [--archive DIR]] [...]
//   marquill print --calibration-page [--printer NAME]
//   marquill printers
//   marquill calibrate [--printer NAME] [--offset RIGHT,DOWN] [--scale X[,Y]]
//
// Pre-printed forms: items marked PrintedByForm are the form's (frames, headings, the
// company block); `--form` prints only the others, moved and scaled by the printer's
// calibration (millimetres, in the settings under printing/<printer>/).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Cups.h"
#include "marquill/report/PReport.h"

namespace marquill::platform {
class TComponent;
}  // namespace marquill::platform

namespace marquill::app {

class TDataModule1;

// Where the data of a form print lands on one printer's paper: moved right and down
// (millimetres; negative is left and up) and scaled about the page's top-left corner.
struct TPrintCalibration {
  double offsetRightMm = 0;
  double offsetDownMm = 0;
  double scaleX = 1;
  double scaleY = 1;
  bool operator==(const TPrintCalibration&) const = default;
};

// The calibration stored for `printer` (the identity when none is); needs a
// QCoreApplication for the settings.
TPrintCalibration ReadCalibration(const std::string& printer);
// Stores it; offsets beyond ±50 mm and scales outside 0.5..2 are refused (EPrintError),
// as no printer is that far off.
void WriteCalibration(const std::string& printer, const TPrintCalibration& calibration);
report::TPRPageTransform PageTransformOf(const TPrintCalibration& calibration);

// The items of a layout that the form has on paper. A layout that marks some item
// PrintedByForm is taken as it is; one that marks none (the shipped slip and invoice
// layouts) has as data items the labels the exports fill, the ones named PRL_..., and
// everything else as the form's. Marks what it decides on the layout and returns the
// number of items left to print.
int MarkFormItems(platform::TComponent& layout);

// What to print.
struct TPrintRequest {
  enum TKind { pkSlip, pkAll, pkCalibration, pkBill };
  TKind kind = pkSlip;
  std::u16string slip;  // pkSlip: the slip's number
  // pkBill: the close (請求ID) whose summary invoice prints as `export --bill` writes it, a
  // draft marked 見本; with `issue` the invoice is issued first (numbered, recorded, kept
  // in `archive` when given) and the issued document is what prints.
  std::int64_t bill = 0;
  bool issue = false;
  std::optional<std::filesystem::path> archive;
  bool invoice = false;
  bool form = false;
  bool embedFonts = false;
  std::string printer;  // empty: the default printer
  TPrintJobOptions job;
  double waitSeconds = 300;
};

// Writes the document `request` prints into `file`, as the export writes it (and, for
// a form, only the data items, through the printer's calibration). `printer` is the
// resolved printer name, whose calibration a form print uses. Gives the characters no font
// draws, one sentence each naming the slip and the character (Unprintable.h).
std::vector<std::string> WritePrintDocument(TDataModule1& dataModule, const TPrintRequest& request,
                                            const std::string& printer,
                                            const std::filesystem::path& file);

// A page with a cross-hair every 10 mm, numbered in millimetres from the top-left
// corner, drawn through `calibration`: printed on the form, it shows how far off the
// printer puts what it prints.
void WriteCalibrationPage(const std::filesystem::path& file, const TPrintCalibration& calibration);

// A folder of its own under the temporary directory, removed with what is in it.
class TPrintScratch {
 public:
  TPrintScratch();
  ~TPrintScratch();
  TPrintScratch(const TPrintScratch&) = delete;
  TPrintScratch& operator=(const TPrintScratch&) = delete;
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

// Writes the document, sends it as one job and follows it to the end; EPrintError (and
// the export's own errors) say what failed. `onState` hears each state of the job.
TPrintJobResult PrintDocument(TDataModule1& dataModule, const TPrintRequest& request,
                              const TJobStateEvent& onState = {});
// The same for a PDF file already written (the window's preview printed as shown).
TPrintJobResult PrintFile(const std::filesystem::path& pdf, const std::string& title,
                          const TPrintRequest& request, const TJobStateEvent& onState = {});

// The slips dated `day` (its date part), by slip number.
std::vector<std::u16string> SlipsOfDay(TDataModule1& dataModule, double day);

// The closes of a closing date (請求締日 YYYY-MM-DD) in customer order, as 請求ID texts for
// PrintBatch with a pkBill request.
std::vector<std::u16string> BillsOfClosingDate(TDataModule1& dataModule,
                                               const std::u16string& date);

// The outcome of a batch: each slip (or bill) with its job, or with what went wrong.
struct TBatchOutcome {
  std::u16string slip;
  bool printed = false;
  TPrintJobResult job;
  std::string error;
};
struct TBatchSummary {
  std::vector<TBatchOutcome> slips;
  bool cancelled = false;
  std::string what = "slip";  // what each item is, in Text(): "slip" or "bill"
  int Printed() const;
  int Failed() const;
  // "3 printed, 1 failed (slip 7: ...)" in the user's words.
  std::string Text() const;
};
// Called before each slip with the slips done and their total; false cancels the rest.
using TBatchProgress = std::function<bool(int done, int total, const std::u16string& slip)>;
// Prints each slip of `slips` as a job of its own, in the order given; a slip that fails
// is noted and the batch goes on, unless the printer itself is missing or stopped. With a
// pkBill request the items are closes (請求ID) and each prints its summary invoice.
TBatchSummary PrintBatch(TDataModule1& dataModule, const std::vector<std::u16string>& slips,
                         const TPrintRequest& request, const TBatchProgress& progress = {});

// The commands; each prints its error on stderr and returns non-zero when it fails.
int RunPrintCommand(const TCommandLine& commandLine);
int RunPrintersCommand(const TCommandLine& commandLine);
int RunCalibrateCommand(const TCommandLine& commandLine);

}  // namespace marquill::app
