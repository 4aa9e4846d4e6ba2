// The two slip exports, printing slips through the slip layout into one PDF file.
#include "features/SlipExport.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "U_RPT.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReport.h"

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
  return ExportOutputOptions(*dm_, replaceReadOnly_);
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
  return options;
}

void TSlipExport::CheckOutput(const std::string& fileName) const {
  platform::TAtomicFile::Check(std::filesystem::path(fileName), OutputOptions());
}

void TSlipExport::CleanUp() {
  layout_->PReport1->Abort();
  layout_->PRGridPanel1->BeforePrintChild = nullptr;
  dm_->ADOQ_Slip_Detail.Close();
  dm_->ADOQ_Slip.Close();
}

void TSlipExport::FillHeader() {
  TF_RPT& f = *layout_;
  f.PRL_No->SetCaption(u"伝票番号：" + dm_->ADOQ_Slip伝票番号->AsString());
  f.PRL_Comp_Nm->SetCaption(dm_->ADOQ_Slip取引先名->AsString());
  f.PRL_Comp_Add->SetCaption(u"〒" + dm_->ADOQ_Slip取引先郵便番号->AsString() + u"　" +
                             dm_->ADOQ_Slip取引先住所->AsString());
  f.PRL_Date->SetCaption(dm_->ADOQ_Slip年月日->AsString());
}

void TSlipExport::PrintSlipPages(const std::function<void()>& afterPage) {
  TF_RPT& f = *layout_;
  // Each page takes up to ten lines through GridPanelBeforePrintChild.
  while (!dm_->ADOQ_Slip_Detail.Eof()) {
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

namespace {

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
  TF_RPT& f = *layout_;
  TDbQuery& slip = dm_->ADOQ_Slip;
  TDbQuery& detail = dm_->ADOQ_Slip_Detail;
  if (slipNumber.empty()) throw ESlipNotFound("伝票が選択されていません。 (no slip is selected)");
  CheckOutput(fileName);
  // The slip and its lines as of one moment, even while others write.
  platform::TDbReadSnapshot snapshot(dm_->ADOConnection1);
  try {
    slip.SetFiltered(false);
    slip.SetFilter(u"伝票番号=" + slipNumber);
    slip.SetFiltered(true);
    slip.Open();
    if (slip.IsEmpty()) {
      const std::string shown = platform::EscapeForMessage(slipNumber);
      throw ESlipNotFound("伝票番号 " + shown + " の伝票はありません。 (no slip " + shown + ")");
    }
    detail.Open();
    detail.First();
    f.PRGridPanel1->BeforePrintChild = [this](report::TPRGridPanel& sender,
                                              report::TPRCanvas& canvas, std::int32_t col,
                                              std::int32_t row, platform::TRect rect) {
      GridPanelBeforePrintChild(sender, canvas, col, row, rect);
    };
    f.PReport1->SetFileName(fileName);
    f.PReport1->SetOutputOptions(OutputOptions());
    f.PReport1->SetPageMode(pdf::pmUseNone);
    f.PReport1->SetOutputProfile(profile_);
    f.PReport1->BeginDoc();
    FillHeader();
    PrintSlipPages({});
    snapshot.End();
    EndDocOrExplain(*f.PReport1, "この伝票には明細がありません。");
  } catch (...) {
    CleanUp();
    throw;
  }
  CleanUp();
}

namespace {

// The all-slips export reads the slips a window at a time, in number order,
// so that it holds a thousand slips' rows however many the database has.
constexpr int kSlipWindow = 1000;

// Gives a query back its text when the export ends.
class TSqlRestorer {
 public:
  explicit TSqlRestorer(TDbQuery& query) : FQuery(query), FSql(query.SQL()) {}
  ~TSqlRestorer() {
    FQuery.Close();
    FQuery.SetSQL(FSql);
  }
  TSqlRestorer(const TSqlRestorer&) = delete;
  TSqlRestorer& operator=(const TSqlRestorer&) = delete;
  const std::u16string& Sql() const { return FSql; }

 private:
  TDbQuery& FQuery;
  std::u16string FSql;
};

// The number of slips, as the export's progress counts them.
int CountSlips(platform::TDbConnection& connection) {
  TDbQuery count(u"SlipCount");
  count.SetConnection(&connection);
  count.SetSQL(u"select cast(count(*) as integer) AS 件数 from T_伝票");
  platform::TField& slips = count.AddField(u"件数", platform::TFieldType::ftInteger);
  count.Open();
  const auto result = static_cast<int>(slips.AsInteger());
  count.Close();
  return result;
}

}  // namespace

void TSlipExport::ExportAllSlips(const std::string& fileName, const TExportProgress& progress) {
  TF_RPT& f = *layout_;
  report::TPReport& report = *f.PReport1;
  TDbQuery& slip = dm_->ADOQ_Slip;
  TDbQuery& detail = dm_->ADOQ_Slip_Detail;
  CheckOutput(fileName);
  // Every slip and line as of one moment, even while others write; the one
  // read transaction also spares the database a transaction per slip.
  platform::TDbReadSnapshot snapshot(dm_->ADOConnection1);
  TSqlRestorer slipSql(slip);
  try {
    slip.SetFiltered(false);
    slip.Close();
    const std::u16string window =
        u"\n order by T_伝票.伝票番号 limit " + platform::AsciiToUtf16(std::to_string(kSlipWindow));
    slip.SetSQL(slipSql.Sql() + window);
    slip.Open();
    slip.First();
    detail.Open();
    detail.First();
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
    report.BeginDoc();
    const int total = CountSlips(dm_->ADOConnection1);
    int done = 0;
    if (progress && !progress(done, total)) throw EExportCancelled("cancelled");
    for (;;) {
      if (slip.Eof()) {
        // The next window: the slips after the last one printed.
        if (slip.RecordCount() < kSlipWindow) break;
        slip.Last();
        const std::int64_t last = dm_->ADOQ_Slip伝票番号->AsInteger();
        detail.Close();
        slip.Close();
        slip.SetSQL(slipSql.Sql() + u"\n where T_伝票.伝票番号 > :after" + window);
        platform::TParam& after = slip.ParamByName(u"after");
        after.dataType = platform::TFieldType::ftInteger;
        after.value = platform::TVariant(last);
        slip.Open();
        slip.First();
        detail.Open();
        detail.First();
        if (slip.Eof()) break;
      }
      FillHeader();
      bool firstPageOfSlip = true;
      PrintSlipPages([&] {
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
      slip.Next();
      ++done;
      if (progress && !progress(done, total)) throw EExportCancelled("cancelled");
    }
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
  TDbQuery& detail = dm_->ADOQ_Slip_Detail;
  if (detail.Eof()) {
    // The row prints as empty boxes.
    for (report::TPRLabel* l :
         {f.PRL_ItemNo, f.PRL_ItemName, f.PRL_ItemPrice, f.PRL_ItemCount, f.PRL_Price}) {
      l->SetCaption(u"");
    }
    return;
  }
  f.PRL_ItemNo->SetCaption(dm_->ADOQ_Slip_Detail商品番号->AsString());
  f.PRL_ItemName->SetCaption(dm_->ADOQ_Slip_Detail商品名->AsString());
  f.PRL_ItemPrice->SetCaption(dm_->ADOQ_Slip_Detail価格->AsString());
  f.PRL_ItemCount->SetCaption(dm_->ADOQ_Slip_Detail数量->AsString());
  f.PRL_Price->SetCaption(dm_->ADOQ_Slip_Detail価格数量->AsString());
  detail.Next();
  ++linesTaken_;
}

}  // namespace marquill::app
