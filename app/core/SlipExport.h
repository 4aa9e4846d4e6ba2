// Ours: the two slip exports: the selected slip, or all slips with a bookmark per slip, printed
// through the slip layout into one PDF file. The main window's buttons and the command line both
// run them.
//
// An export that fails leaves everything as it was before it started: the
// report is aborted (no file), the grid panel's handler removed and both
// queries closed, so the next export works.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Unit2.h"
#include "marquill/data/Cursor.h"
#include "marquill/pdf/PdfProfile.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Exceptions.h"

namespace marquill::platform {
struct TRect;
class TComponent;
}  // namespace marquill::platform
namespace marquill::report {
class TPRGridPanel;
class TPRCanvas;
}  // namespace marquill::report

namespace marquill::app {

class TF_RPT;

// The slip (or, in the all-slips export, every slip) has no detail lines, so
// there is no page to write. The message says so in the user's words and
// keeps the report's own message beside it.
class ENoDetailLines : public platform::Exception {
 public:
  using Exception::Exception;
};

// The user cancelled the all-slips export.
class EExportCancelled : public platform::Exception {
 public:
  using Exception::Exception;
};

// The slip to export does not exist.
class ESlipNotFound : public platform::Exception {
 public:
  using Exception::Exception;
};

// A slip's stored values cannot be read (a date that does not exist, say):
// the message names the slip by number, the field and the stored value.
class ESlipUnreadable : public platform::Exception {
 public:
  using Exception::Exception;
};

// The layout printed a page that took no detail line, so the pages would
// never end.
class ELayoutCannotPrint : public platform::Exception {
 public:
  using Exception::Exception;
};

// Called after each slip of the all-slips export with the slips done and
// their total; returning false cancels the export.
using TExportProgress = std::function<bool(int done, int total)>;

// A new export file name in `exeDir` + "PDF_Files/": eight upper-case
// hexadecimal digits of a random number below 1000000000, and ".pdf". The
// folder is created when it is missing (EFileError when that fails).
std::u16string NewExportFileName(const std::u16string& exeDir, std::mt19937& random);
// The same in a folder named by its bytes (which need not be UTF-8).
std::filesystem::path NewExportFilePath(const std::filesystem::path& exeDir, std::mt19937& random);

// How an export writes its file: the database's own files are refused as targets, and a
// read-only target is replaced only when `replaceReadOnly` says so.
platform::TOutputOptions ExportOutputOptions(TDataModule1& dataModule, bool replaceReadOnly);
// Adds the picture files of `layout`'s images to what the output must not replace.
void AddPicturesInUse(platform::TOutputOptions& options, const platform::TComponent& layout);

class TSlipExport {
 public:
  TSlipExport(TDataModule1& dataModule, TF_RPT& layout);

  // Lets the exports replace a read-only output file (the user asked).
  void SetReplaceReadOnly(bool value) { replaceReadOnly_ = value; }
  // What the exports may write to `fileName`: never the database or its
  // companion files. Check raises EFileError for a target they refuse, so
  // that the refusal comes before the work.
  platform::TOutputOptions OutputOptions() const;
  void CheckOutput(const std::string& fileName) const;

  // Exports the slip whose 伝票番号 has this text form to `fileName`.
  void ExportSlip(const std::u16string& slipNumber, const std::string& fileName);
  // Exports every slip that has detail lines, by 伝票番号, to `fileName`.
  void ExportAllSlips(const std::string& fileName, const TExportProgress& progress = {});
  // Whether the all-slips export leaves out a slip whose number, date or
  // customer cannot be read and goes on with the others (listed by
  // SkippedSlips, each with its number and stored value), instead of
  // failing with ESlipUnreadable. Off by default: a caller that turns it on
  // tells the user that the document lacks those slips.
  void SetSkipUnreadableSlips(bool on) { skipUnreadable_ = on; }
  const std::vector<std::string>& SkippedSlips() const { return skipped_; }

  // The rows the all-slips export fetches from PostgreSQL at a time, of the
  // slips and of their lines (at least 1); SQLite reads a row at a time.
  void SetFetchBatch(int rows) { fetchBatch_ = rows; }
  // Whether the all-slips export reads the rows of a SQLite file ahead on
  // threads of their own while it prints (TDbCursor::SetReadAhead). Only
  // where nothing else uses the connection meanwhile: the command line,
  // not a window that handles events during the export.
  void SetReadAhead(bool on) { readAhead_ = on; }

  // The kind of file the exports write: opDefault (as always), or opModern
  // (embedded IPA font subsets, compressed; `export --embed-fonts`).
  void SetOutputProfile(pdf::TPdfOutputProfile value) { profile_ = value; }
  pdf::TPdfOutputProfile OutputProfile() const { return profile_; }
  // The characters of the last export that no font draws, one sentence each naming the
  // slip and the character (Unprintable.h).
  const std::vector<std::string>& Unprintable() const { return unprintable_; }

  // Fills the five item labels from the next detail line, or blanks them.
  void GridPanelBeforePrintChild(report::TPRGridPanel& sender, report::TPRCanvas& canvas,
                                 std::int32_t col, std::int32_t row, platform::TRect rect);

 private:
  // The slip's and the lines' values, from the cursors of the all-slips pass
  // or else from the data module's queries.
  std::u16string SlipText(const platform::TField& field) const;
  std::u16string LineText(const platform::TField& field) const;
  // Whether a line of the current slip is still to be printed.
  bool LinesLeft() const;
  void NextLine();
  // Moves the lines' cursor up to the current slip's first line.
  void SkipLinesBeforeSlip();
  void FillHeader();
  // Why the current slip of the all-slips pass cannot be printed (a value
  // of its header that cannot be read), naming it; empty when it can.
  std::string UnreadableHeader() const;
  void PrintSlipPages(const std::function<void()>& afterPage);
  // The same, a value of a line that cannot be read told with the slip's number.
  void PrintSlipPagesNamed(const std::function<void()>& afterPage);
  void ExportSlipInSnapshot(std::int64_t number, const std::string& shown,
                            const std::string& fileName, platform::TDbReadSnapshot& snapshot);
  // Puts the report, the grid panel and the queries back to rest.
  void CleanUp();

  TDataModule1* dm_;
  TF_RPT* layout_;
  bool replaceReadOnly_ = false;
  pdf::TPdfOutputProfile profile_ = pdf::opDefault;
  std::vector<std::string> unprintable_;
  int fetchBatch_ = platform::TDbCursor::kDefaultBatchSize;
  bool readAhead_ = false;
  bool skipUnreadable_ = false;
  std::vector<std::string> skipped_;
  // ADOQ_Slip's own text while ExportSlip narrows it to one slip.
  std::optional<std::u16string> slipSql_;
  std::uint64_t linesTaken_ = 0;  // detail lines the grid's cells have taken
  // Set while the all-slips export reads its pass over the slips and lines.
  platform::TDbCursor* slipCursor_ = nullptr;
  platform::TDbCursor* lineCursor_ = nullptr;
};

}  // namespace marquill::app
