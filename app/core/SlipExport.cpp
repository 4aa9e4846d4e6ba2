// Ours: the two slip exports, printing slips through the slip layout into one PDF file.
#include "SlipExport.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "InvoiceExport.h"
#include "SlipQueries.h"
#include "U_RPT.h"
#include "Unprintable.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/pdf/PdfProfile.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReport.h"
#include "marquill/report/PReportItems.h"

namespace marquill::app {

using platform::Utf16ToUtf8;

std::filesystem::path NewExportFilePath(const std::filesystem::path& exeDir, std::mt19937& random) {
  std::uniform_int_distribution<int> below(0, 999999999);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(below(random)));
  const std::filesystem::path folder = exeDir / "PDF_Files";
  // A fresh installation has no export folder yet.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    throw platform::EFileError("Cannot create the folder \"" +
                               platform::EscapeForMessage(folder.native()) +
                               "/\": " + ec.message());
  }
  return folder / (std::string(hex) + ".pdf");
}

std::u16string NewExportFileName(const std::u16string& exeDir, std::mt19937& random) {
  return platform::Utf8ToUtf16(
      NewExportFilePath(std::filesystem::path(Utf16ToUtf8(exeDir)), random).native());
}

TSlipExport::TSlipExport(TDataModule1& dataModule, TF_RPT& layout)
    : dm_(&dataModule), layout_(&layout) {}

platform::TOutputOptions TSlipExport::OutputOptions() const {
  platform::TOutputOptions options = ExportOutputOptions(*dm_, replaceReadOnly_);
  AddPicturesInUse(options, *layout_);
  return options;
}

platform::TOutputOptions ExportOutputOptions(TDataModule1& dataModule, bool replaceReadOnly) {
  platform::TOutputOptions options;
  options.replaceReadOnly = replaceReadOnly;
  const std::u16string& setting = dataModule.ADOConnection1.ConnectionString();
  try {
    platform::TDbSetting parsed = platform::ParseDbSetting(setting);
    // A database in a file (SQLite) has files an export must not write over.
    if (!parsed.path.empty()) {
      options.protectedFiles = platform::DatabaseFiles(std::filesystem::path(parsed.path));
    }
  } catch (const platform::EDatabaseError&) {
    // No database can be open under a setting that does not parse.
  }
  // What every export reads or runs: a layout written over would make later
  // exports fall back to the built-in one, the program would be gone.
  options.inUse.push_back({TF_RPT::DefaultLayoutFile(), "the slip layout"});
  options.inUse.push_back({TF_Invoice::DefaultLayoutFile(), "the invoice layout"});
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) options.inUse.push_back({program, "the program"});
  // The fonts --embed-fonts draws from (and the window's setting of it).
  for (const std::filesystem::path& font : pdf::ModernProfileFontFiles()) {
    options.inUse.push_back({font, "a font"});
  }
  return options;
}

void AddPicturesInUse(platform::TOutputOptions& options, const platform::TComponent& layout) {
  for (int i = 0; i < layout.ComponentCount(); ++i) {
    const auto* image = dynamic_cast<const report::TPRImage*>(&layout.Components(i));
    if (image != nullptr && !image->FileName().empty()) {
      options.inUse.push_back({image->FileName(), "a picture of the layout"});
    }
  }
}

void TSlipExport::CheckOutput(const std::string& fileName) const {
  platform::TAtomicFile::Check(std::filesystem::path(fileName), OutputOptions());
}

void TSlipExport::CleanUp() {
  slipCursor_ = nullptr;
  lineCursor_ = nullptr;
  layout_->PReport1->Abort();
  layout_->PRGridPanel1->BeforePrintChild = nullptr;
  dm_->ADOQ_Slip_Detail.Close();
  dm_->ADOQ_Slip.Close();
  if (slipSql_) {
    dm_->ADOQ_Slip.SetSQL(std::move(*slipSql_));
    slipSql_.reset();
  }
}

std::u16string TSlipExport::SlipText(const platform::TField& field) const {
  return slipCursor_ != nullptr ? slipCursor_->AsString(field) : field.AsString();
}

std::u16string TSlipExport::LineText(const platform::TField& field) const {
  return lineCursor_ != nullptr ? lineCursor_->AsString(field) : field.AsString();
}

bool TSlipExport::LinesLeft() const {
  if (lineCursor_ == nullptr) return !dm_->ADOQ_Slip_Detail.Eof();
  if (lineCursor_->Eof()) return false;
  const platform::TVariant& line = lineCursor_->Value(*dm_->ADOQ_Slip_Detail伝票番号);
  return !line.IsNull() &&
         line.AsInteger() == slipCursor_->Value(*dm_->ADOQ_Slip伝票番号).AsInteger();
}

void TSlipExport::NextLine() {
  if (lineCursor_ != nullptr) {
    lineCursor_->Next();
  } else {
    dm_->ADOQ_Slip_Detail.Next();
  }
}

void TSlipExport::SkipLinesBeforeSlip() {
  // The lines come by slip number, as the slips do: a line numbered below the
  // current slip (or not numbered) belongs to no slip still to be printed.
  const std::int64_t slip = slipCursor_->Value(*dm_->ADOQ_Slip伝票番号).AsInteger();
  while (!lineCursor_->Eof()) {
    const platform::TVariant& line = lineCursor_->Value(*dm_->ADOQ_Slip_Detail伝票番号);
    if (!line.IsNull() && line.AsInteger() >= slip) break;
    lineCursor_->Next();
  }
}

void TSlipExport::FillHeader() {
  TF_RPT& f = *layout_;
  f.PRL_No->SetCaption(u"伝票番号：" + SlipText(*dm_->ADOQ_Slip伝票番号));
  f.PRL_Comp_Nm->SetCaption(SlipText(*dm_->ADOQ_Slip取引先名));
  f.PRL_Comp_Add->SetCaption(u"〒" + SlipText(*dm_->ADOQ_Slip取引先郵便番号) + u"　" +
                             SlipText(*dm_->ADOQ_Slip取引先住所));
  f.PRL_Date->SetCaption(SlipText(*dm_->ADOQ_Slip年月日));
}

std::string TSlipExport::UnreadableHeader() const {
  // The number first: a slip whose number cannot be read cannot be named,
  // and the pass cannot tell its lines from the next slip's (raised).
  const std::u16string number = SlipText(*dm_->ADOQ_Slip伝票番号);
  try {
    for (const platform::TField* field : {dm_->ADOQ_Slip年月日, dm_->ADOQ_Slip取引先名,
                                          dm_->ADOQ_Slip取引先郵便番号, dm_->ADOQ_Slip取引先住所}) {
      (void)SlipText(*field);
    }
  } catch (const platform::EStoredValueError& e) {
    return "slip " + platform::EscapeForMessage(number) + ": " + e.what();
  }
  return {};
}

void TSlipExport::PrintSlipPages(const std::function<void()>& afterPage) {
  TF_RPT& f = *layout_;
  // Each page takes up to ten lines through GridPanelBeforePrintChild.
  while (LinesLeft()) {
    f.PRL_Page->SetCaption(platform::Utf8ToUtf16(std::to_string(f.PReport1->PageCount() + 1)));
    const std::uint64_t taken = linesTaken_;
    f.PReport1->Print(*f.PRPage1);
    // A page that took no line would be followed by the same page for ever.
    if (linesTaken_ == taken) {
      throw ELayoutCannotPrint(
          "The slip layout printed page " + std::to_string(f.PReport1->PageCount()) +
          " without taking a detail line (PRGridPanel1 is not printed with PRPage1), so the "
          "export stops");
    }
    if (afterPage) afterPage();
  }
}

void TSlipExport::PrintSlipPagesNamed(const std::function<void()>& afterPage) {
  try {
    PrintSlipPages(afterPage);
  } catch (const platform::EStoredValueError& e) {
    // A line's value: its page is half made, so the export stops, naming
    // the slip.
    throw ESlipUnreadable("slip " + platform::EscapeForMessage(SlipText(*dm_->ADOQ_Slip伝票番号)) +
                          ": " + e.what());
  }
}

namespace {

// The slip number a text names: digits only (leading zeros allowed), within the 64 bits the
// database keeps; anything else names no slip.
std::optional<std::int64_t> SlipNumberOf(std::u16string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  std::string digits;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    digits += static_cast<char>(c);
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// EndDoc, with a document without pages told in the user's words and the
// report's own message kept beside them.
void EndDocOrExplain(report::TPReport& report, const char* noLinesMessage) {
  try {
    report.EndDoc();
  } catch (const pdf::EPdfInvalidOperation& e) {
    if (report.PageCount() != 0) throw;
    throw ENoDetailLines(std::string(noLinesMessage) + " (" + e.what() + ")");
  }
}

}  // namespace

void TSlipExport::ExportSlip(const std::u16string& slipNumber, const std::string& fileName) {
  if (slipNumber.empty()) throw ESlipNotFound("伝票が選択されていません。 (no slip is selected)");
  CheckOutput(fileName);
  const std::string shown = platform::EscapeForMessage(slipNumber);
  const std::optional<std::int64_t> number = SlipNumberOf(slipNumber);
  if (!number) {
    throw ESlipNotFound("伝票番号 " + shown + " の伝票はありません。 (no slip " + shown + ")");
  }
  // The slip and its lines as of one moment, even while others write.
  platform::TDbReadSnapshot snapshot(dm_->ADOConnection1);
  try {
    try {
      ExportSlipInSnapshot(*number, shown, fileName, snapshot);
    } catch (const platform::EStoredValueError& e) {
      throw ESlipUnreadable("slip " + platform::EscapeForMessage(slipNumber) + ": " + e.what());
    }
  } catch (...) {
    CleanUp();
    throw;
  }
  CleanUp();
}

void TSlipExport::ExportSlipInSnapshot(std::int64_t number, const std::string& shown,
                                       const std::string& fileName,
                                       platform::TDbReadSnapshot& snapshot) {
  TF_RPT& f = *layout_;
  TDbQuery& slip = dm_->ADOQ_Slip;
  TDbQuery& detail = dm_->ADOQ_Slip_Detail;
  // The one slip is asked of the database by its key (the table's index), so that the
  // export reads one slip row however many the database holds; the lines follow it
  // through ADOQ_Slip_Detail's own parameter (an index too). CleanUp restores the text.
  const std::u16string allSlips = slip.SQL();
  slip.SetFiltered(false);
  slip.SetSQL(allSlips + u"\n where T_伝票.伝票番号 = :番号");
  platform::TParam& key = slip.ParamByName(u"番号");
  key.dataType = platform::TFieldType::ftLargeInt;
  key.value = platform::TVariant(number);
  slipSql_ = allSlips;
  slip.Open();
  if (slip.IsEmpty()) {
    throw ESlipNotFound("伝票番号 " + shown + " の伝票はありません。 (no slip " + shown + ")");
  }
  detail.Open();
  detail.First();
  f.PRGridPanel1->BeforePrintChild = [this](report::TPRGridPanel& sender, report::TPRCanvas& canvas,
                                            std::int32_t col, std::int32_t row,
                                            platform::TRect rect) {
    GridPanelBeforePrintChild(sender, canvas, col, row, rect);
  };
  f.PReport1->SetFileName(fileName);
  f.PReport1->SetOutputOptions(OutputOptions());
  f.PReport1->SetPageMode(pdf::pmUseNone);
  f.PReport1->SetOutputProfile(profile_);
  // The writing's guess (a slip is mostly a page): see TPReport.
  f.PReport1->SetExpectedPageCount(1);
  unprintable_.clear();
  f.PReport1->BeginDoc();
  FillHeader();
  {
    TUnprintableWatch watch(*f.PReport1, SlipText(*dm_->ADOQ_Slip伝票番号), unprintable_);
    PrintSlipPages({});
  }
  snapshot.End();
  EndDocOrExplain(*f.PReport1, "この伝票には明細がありません。");
}

void TSlipExport::ExportAllSlips(const std::string& fileName, const TExportProgress& progress) {
  TF_RPT& f = *layout_;
  report::TPReport& report = *f.PReport1;
  CheckOutput(fileName);
  // Every slip and line as of one moment, even while others write; the one
  // read transaction also spares the database a transaction per slip.
  platform::TDbReadSnapshot snapshot(dm_->ADOConnection1);
  // One pass over the slips and one over the lines of all of them, both by
  // slip number and read as the pages are printed, so that the export holds
  // a batch of rows however many the database has. Their values read as the
  // two queries read them, so every text printed is the same.
  platform::TDbCursor slips(dm_->ADOQ_Slip.Name(), dm_->ADOQ_Slip);
  platform::TDbCursor lines(dm_->ADOQ_Slip_Detail.Name(), dm_->ADOQ_Slip_Detail);
  try {
    slips.SetBatchSize(fetchBatch_);
    lines.SetBatchSize(fetchBatch_);
    slips.SetReadAhead(readAhead_);
    lines.SetReadAhead(readAhead_);
    // Counted before the cursors read: while they read ahead, nothing else
    // may use the connection.
    const int total = slip_queries::SlipCount(dm_->ADOConnection1);
    slips.Open(slip_queries::SlipsInOrderSql(dm_->ADOQ_Slip.SQL()));
    lines.Open(TDataModule1::AllSlipLinesSql());
    slipCursor_ = &slips;
    lineCursor_ = &lines;
    bool firstPage = true;
    f.PRGridPanel1->BeforePrintChild = [this](report::TPRGridPanel& sender,
                                              report::TPRCanvas& canvas, std::int32_t col,
                                              std::int32_t row, platform::TRect rect) {
      GridPanelBeforePrintChild(sender, canvas, col, row, rect);
    };
    report.SetPageMode(pdf::pmUseOutlines);
    report.SetUseOutlines(true);
    report.SetFileName(fileName);
    report.SetOutputOptions(OutputOptions());
    report.SetOutputProfile(profile_);
    // A page a slip, as most are: the pages are then written once, in their
    // place (a wrong guess costs only time).
    report.SetExpectedPageCount(total);
    unprintable_.clear();
    report.BeginDoc();
    int done = 0;
    skipped_.clear();
    if (progress && !progress(done, total)) throw EExportCancelled("cancelled");
    for (; !slips.Eof(); slips.Next()) {
      SkipLinesBeforeSlip();
      if (std::string problem = UnreadableHeader(); !problem.empty()) {
        if (!skipUnreadable_) throw ESlipUnreadable(problem);
        // Its lines are passed over with the next slip's.
        skipped_.push_back(std::move(problem));
        ++done;
        if (progress && !progress(done, total)) throw EExportCancelled("cancelled");
        continue;
      }
      FillHeader();
      bool firstPageOfSlip = true;
      TUnprintableWatch watch(report, SlipText(*dm_->ADOQ_Slip伝票番号), unprintable_);
      PrintSlipPagesNamed([&] {
        if (firstPage) {
          report.SetOpenAction(report.CreateDestination());
          report.GetOpenAction()->SetDestinationType(pdf::dtFit);
          firstPage = false;
        }
        if (firstPageOfSlip) {
          report::TPROutlineEntry& entry = report.GetOutlineRoot().AddChild();
          entry.SetTitle(f.PRL_Date->Caption() + u":" + f.PRL_Comp_Nm->Caption());
          entry.SetDest(&report.CreateDestination());
          entry.Dest()->SetDestinationType(pdf::dtFit);
          firstPageOfSlip = false;
        }
      });
      ++done;
      if (progress && !progress(done, total)) throw EExportCancelled("cancelled");
    }
    slipCursor_ = nullptr;
    lineCursor_ = nullptr;
    lines.Close();
    slips.Close();
    snapshot.End();
    EndDocOrExplain(report, "どの伝票にも明細がありません。");
  } catch (...) {
    CleanUp();
    throw;
  }
  CleanUp();
}

void TSlipExport::GridPanelBeforePrintChild(report::TPRGridPanel&, report::TPRCanvas&, std::int32_t,
                                            std::int32_t, platform::TRect) {
  TF_RPT& f = *layout_;
  if (!LinesLeft()) {
    // The row prints as empty boxes.
    for (report::TPRLabel* l :
         {f.PRL_ItemNo, f.PRL_ItemName, f.PRL_ItemPrice, f.PRL_ItemCount, f.PRL_Price}) {
      l->SetCaption(u"");
    }
    return;
  }
  f.PRL_ItemNo->SetCaption(LineText(*dm_->ADOQ_Slip_Detail商品番号));
  f.PRL_ItemName->SetCaption(LineText(*dm_->ADOQ_Slip_Detail商品名));
  f.PRL_ItemPrice->SetCaption(LineText(*dm_->ADOQ_Slip_Detail価格));
  f.PRL_ItemCount->SetCaption(LineText(*dm_->ADOQ_Slip_Detail数量));
  f.PRL_Price->SetCaption(LineText(*dm_->ADOQ_Slip_Detail価格数量));
  NextLine();
  ++linesTaken_;
}

}  // namespace marquill::app
