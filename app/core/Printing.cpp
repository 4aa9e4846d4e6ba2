// Ours: printing on paper: the print documents (exports, form prints, the calibration page), the
// calibrations in the settings, jobs and batches, and the print commands.
#include "Printing.h"

#include <QSettings>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "BillExport.h"
#include "Billing.h"
#include "BillingCommand.h"
#include "InvoiceExport.h"
#include "SlipExport.h"
#include "SlipQueries.h"
#include "U_RPT.h"
#include "Unit2.h"
#include "marquill/data/TypedInput.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

namespace {

using platform::EscapeForMessage;

constexpr double kPointsPerMm = 72.0 / 25.4;

// The settings the window application uses too.
QSettings Settings() {
  return QSettings(QStringLiteral("Marquill"), QStringLiteral("marquill"));
}

QString CalibrationKey(const std::string& printer, const char* name) {
  return QStringLiteral("printing/") + QString::fromStdString(printer) + QLatin1Char('/') +
         QLatin1String(name);
}

void PrintError(const char* what) {
  std::fprintf(stderr, "marquill: %s\n", EscapeForMessage(what, true).c_str());
}

// Restores what a form print changed on a layout that lives on (the window's).
struct TFormMarks {
  std::vector<std::pair<report::TPRItem*, bool>> saved;
  ~TFormMarks() {
    for (auto& [item, mark] : saved) item->SetPrintedByForm(mark);
  }
};

void CollectItems(platform::TComponent& component, std::vector<report::TPRItem*>& items) {
  for (int i = 0; i < component.ComponentCount(); ++i) {
    platform::TComponent& child = component.Components(i);
    if (auto* item = dynamic_cast<report::TPRItem*>(&child)) items.push_back(item);
    CollectItems(child, items);
  }
}

std::string Utf8(const std::u16string& text) {
  return platform::Utf16ToUtf8(text);
}

}  // namespace

// --- calibration ------------------------------------------------------------

TPrintCalibration ReadCalibration(const std::string& printer) {
  QSettings settings = Settings();
  TPrintCalibration c;
  c.offsetRightMm = settings.value(CalibrationKey(printer, "offsetRightMm"), 0.0).toDouble();
  c.offsetDownMm = settings.value(CalibrationKey(printer, "offsetDownMm"), 0.0).toDouble();
  c.scaleX = settings.value(CalibrationKey(printer, "scaleX"), 1.0).toDouble();
  c.scaleY = settings.value(CalibrationKey(printer, "scaleY"), 1.0).toDouble();
  // A hand-edited setting outside what WriteCalibration takes prints nowhere useful.
  const auto sane = [](double v, double lo, double hi) {
    return std::isfinite(v) && v >= lo && v <= hi;
  };
  if (!sane(c.offsetRightMm, -50, 50) || !sane(c.offsetDownMm, -50, 50) ||
      !sane(c.scaleX, 0.5, 2) || !sane(c.scaleY, 0.5, 2)) {
    throw EPrintError("the calibration of the printer \"" + EscapeForMessage(printer) +
                      "\" in the settings is out of range; set it again with marquill calibrate");
  }
  return c;
}

void WriteCalibration(const std::string& printer, const TPrintCalibration& c) {
  const auto check = [](double v, double lo, double hi, const char* what) {
    if (!std::isfinite(v) || v < lo || v > hi) {
      throw EPrintError(std::string(what) + " must lie from " + std::to_string(lo) + " to " +
                        std::to_string(hi));
    }
  };
  check(c.offsetRightMm, -50, 50, "the offset (mm)");
  check(c.offsetDownMm, -50, 50, "the offset (mm)");
  check(c.scaleX, 0.5, 2, "the scale");
  check(c.scaleY, 0.5, 2, "the scale");
  QSettings settings = Settings();
  settings.setValue(CalibrationKey(printer, "offsetRightMm"), c.offsetRightMm);
  settings.setValue(CalibrationKey(printer, "offsetDownMm"), c.offsetDownMm);
  settings.setValue(CalibrationKey(printer, "scaleX"), c.scaleX);
  settings.setValue(CalibrationKey(printer, "scaleY"), c.scaleY);
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    throw EPrintError("cannot write the settings file " + settings.fileName().toStdString());
  }
}

report::TPRPageTransform PageTransformOf(const TPrintCalibration& c) {
  return {c.scaleX, c.scaleY, c.offsetRightMm * kPointsPerMm, c.offsetDownMm * kPointsPerMm};
}

int MarkFormItems(platform::TComponent& layout) {
  std::vector<report::TPRItem*> items;
  CollectItems(layout, items);
  bool marked = false;
  for (report::TPRItem* item : items) marked = marked || item->PrintedByForm();
  int data = 0;
  for (report::TPRItem* item : items) {
    if (!marked) item->SetPrintedByForm(item->Name().rfind(u"PRL_", 0) != 0);
    if (!item->PrintedByForm()) ++data;
  }
  return data;
}

// --- documents ----------------------------------------------------------------

void WriteCalibrationPage(const std::filesystem::path& file, const TPrintCalibration& c) {
  pdf::TPdfDoc doc;
  doc.NewDocument();
  doc.Info().SetTitle(u"Calibration page");
  doc.AddPage();
  pdf::TPdfCanvas& canvas = doc.Canvas();
  const double height = canvas.GetPageHeight();
  const report::TPRPageTransform t = PageTransformOf(c);
  // The same matrix as a report page's (report::TPReport), so the grid lands where the
  // data of a form print does.
  char matrix[160];
  std::snprintf(matrix, sizeof matrix, "%.5f 0 0 %.5f %.4f %.4f cm\n", t.scaleX, t.scaleY,
                t.offsetRight, height * (1 - t.scaleY) - t.offsetDown);
  for (char* p = matrix; *p != '\0'; ++p) {
    if (*p == ',') *p = '.';  // a decimal comma of the program's locale
  }
  canvas.SaveGraphicsState();
  canvas.WriteAscii(matrix);
  canvas.SetLineWidth(0.3f);
  canvas.SetFont(u"Arial", 6);
  const double widthMm = 596 / kPointsPerMm;
  const double heightMm = height / kPointsPerMm;
  for (int xMm = 10; xMm < widthMm; xMm += 10) {
    for (int yMm = 10; yMm < heightMm; yMm += 10) {
      const auto x = static_cast<float>(xMm * kPointsPerMm);
      const auto y = static_cast<float>(height - yMm * kPointsPerMm);
      const float arm = xMm % 50 == 0 && yMm % 50 == 0 ? 8.0f : 3.0f;
      canvas.MoveTo(x - arm, y);
      canvas.LineTo(x + arm, y);
      canvas.MoveTo(x, y - arm);
      canvas.LineTo(x, y + arm);
      canvas.Stroke();
      if (xMm % 50 == 0 && yMm % 50 == 0) {
        const std::string label = std::to_string(xMm) + "," + std::to_string(yMm);
        canvas.TextRect(pdf::MakePdfRect(x + 2, y - 2, x + 40, y - 10), label,
                        platform::taLeftJustify, false);
      }
    }
  }
  canvas.RestoreGraphicsState();
  platform::TAtomicFile out(file);
  doc.SaveToStream(out.Stream());
  out.Commit();
}

std::vector<std::string> WritePrintDocument(TDataModule1& dataModule, const TPrintRequest& request,
                                            const std::string& printer,
                                            const std::filesystem::path& file) {
  const TPrintCalibration calibration = request.form || request.kind == TPrintRequest::pkCalibration
                                            ? ReadCalibration(printer)
                                            : TPrintCalibration{};
  if (request.kind == TPrintRequest::pkCalibration) {
    WriteCalibrationPage(file, calibration);
    return {};
  }
  const auto onLayoutError = [](const std::exception& e) { PrintError(e.what()); };
  const auto prepare = [&](report::TPReport& report, platform::TComponent& layout,
                           TFormMarks& marks) {
    if (!request.form) return;
    std::vector<report::TPRItem*> items;
    CollectItems(layout, items);
    for (report::TPRItem* item : items) marks.saved.emplace_back(item, item->PrintedByForm());
    if (MarkFormItems(layout) == 0) {
      throw EPrintError(
          "the layout marks every item as printed by the form: --form would print "
          "blank pages");
    }
    report.SetFormPrinting(true);
    report.SetPageTransform(PageTransformOf(calibration));
  };
  const std::string fileName = file.native();
  if (request.kind == TPrintRequest::pkBill) {
    std::unique_ptr<TF_Bill> layout = TF_Bill::Load(TF_Bill::DefaultLayoutFile(), onLayoutError);
    TFormMarks marks;
    prepare(*layout->PReport1, *layout, marks);
    if (request.embedFonts) layout->PReport1->SetOutputProfile(pdf::opModern);
    RequireBillingSchema(dataModule.ADOConnection1);
    TBillExport exporter(dataModule.ADOConnection1, *layout);
    exporter.SetOutputOptions(ExportOutputOptions(dataModule, false));
    if (request.issue) {
      const TIssuedDocument issued = exporter.IssueBill(request.bill, fileName, request.archive);
      std::fprintf(stderr, "marquill: bill %lld issued as No. %lld\n",
                   static_cast<long long>(request.bill), static_cast<long long>(issued.number));
    } else {
      exporter.ExportBill(request.bill, fileName);
    }
    return {};  // the summary invoice does not yet tell its unprintable characters
  }
  if (request.invoice) {
    std::unique_ptr<TF_Invoice> layout =
        TF_Invoice::Load(TF_Invoice::DefaultLayoutFile(), onLayoutError);
    TFormMarks marks;
    prepare(*layout->PReport1, *layout, marks);
    if (request.embedFonts) layout->PReport1->SetOutputProfile(pdf::opModern);
    TInvoiceExport exporter(dataModule, *layout);
    exporter.SetOutputOptions(ExportOutputOptions(dataModule, false));
    if (request.kind == TPrintRequest::pkAll) {
      exporter.ExportAllSlips(fileName);
    } else {
      exporter.ExportSlip(request.slip, fileName);
    }
    return exporter.Unprintable();
  }
  std::unique_ptr<TF_RPT> layout = TF_RPT::Load(TF_RPT::DefaultLayoutFile(), onLayoutError);
  TFormMarks marks;
  prepare(*layout->PReport1, *layout, marks);
  TSlipExport exporter(dataModule, *layout);
  if (request.embedFonts) exporter.SetOutputProfile(pdf::opModern);
  if (request.kind == TPrintRequest::pkAll) {
    exporter.ExportAllSlips(fileName);
  } else {
    exporter.ExportSlip(request.slip, fileName);
  }
  return exporter.Unprintable();
}

TPrintScratch::TPrintScratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "marquill-print.XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw EPrintError("cannot make a folder for the print document under " +
                      EscapeForMessage(std::filesystem::temp_directory_path().native()));
  }
  folder_ = pattern;
}

TPrintScratch::~TPrintScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

namespace {

std::string JobTitle(const TPrintRequest& request) {
  const std::string kind = request.invoice ? "invoice" : "slip";
  switch (request.kind) {
    case TPrintRequest::pkCalibration:
      return "marquill calibration page";
    case TPrintRequest::pkAll:
      return "marquill all " + kind + "s";
    case TPrintRequest::pkBill:
      return "marquill bill " + std::to_string(request.bill);
    default:
      return "marquill " + kind + " " + Utf8(request.slip);
  }
}

std::string ResolvePrinter(TCupsClient& cups, const TPrintRequest& request) {
  return request.printer.empty() ? cups.DefaultPrinter() : request.printer;
}

}  // namespace

TPrintJobResult PrintFile(const std::filesystem::path& pdf, const std::string& title,
                          const TPrintRequest& request, const TJobStateEvent& onState) {
  TCupsClient cups;
  const std::string printer = ResolvePrinter(cups, request);
  const int job = cups.Submit(printer, pdf, title, request.job);
  TPrintJobResult queued{job, "queued", {}};
  if (request.waitSeconds <= 0) {
    if (onState) onState(queued);
    return queued;
  }
  return cups.Wait(printer, job, request.waitSeconds, onState);
}

TPrintJobResult PrintDocument(TDataModule1& dataModule, const TPrintRequest& request,
                              const TJobStateEvent& onState) {
  std::string printer;
  {
    // The printer is asked for before the document is made: a missing or stopped one
    // is reported without an export's work.
    TCupsClient cups;
    printer = ResolvePrinter(cups, request);
    cups.Printer(printer);
  }
  TPrintScratch scratch;
  const std::filesystem::path file = scratch.Folder() / "print.pdf";
  // What paper would show as a blank or 〓 is said before it is printed.
  for (const std::string& warning : WritePrintDocument(dataModule, request, printer, file)) {
    PrintError(("warning: " + warning).c_str());
  }
  TPrintRequest resolved = request;
  resolved.printer = printer;
  return PrintFile(file, JobTitle(request), resolved, onState);
}

// --- batches ------------------------------------------------------------------

std::vector<std::u16string> SlipsOfDay(TDataModule1& dataModule, double day) {
  return slip_queries::SlipsOfDay(dataModule.ADOConnection1, day);
}

std::vector<std::u16string> BillsOfClosingDate(TDataModule1& dataModule,
                                               const std::u16string& date) {
  RequireBillingSchema(dataModule.ADOConnection1);
  std::vector<TClosing> closings = ReadClosings(dataModule.ADOConnection1, std::nullopt, date);
  std::stable_sort(closings.begin(), closings.end(),
                   [](const TClosing& a, const TClosing& b) { return a.customer < b.customer; });
  std::vector<std::u16string> bills;
  for (const TClosing& k : closings) bills.push_back(platform::Utf8ToUtf16(std::to_string(k.id)));
  return bills;
}

int TBatchSummary::Printed() const {
  int n = 0;
  for (const auto& s : slips) n += s.printed ? 1 : 0;
  return n;
}

int TBatchSummary::Failed() const {
  return static_cast<int>(slips.size()) - Printed();
}

std::string TBatchSummary::Text() const {
  std::string text =
      std::to_string(Printed()) + " printed, " + std::to_string(Failed()) + " failed";
  if (cancelled) text += ", the rest cancelled";
  for (const auto& s : slips) {
    if (!s.printed) text += "\n  " + what + " " + Utf8(s.slip) + ": " + s.error;
  }
  return text;
}

TBatchSummary PrintBatch(TDataModule1& dataModule, const std::vector<std::u16string>& slips,
                         const TPrintRequest& request, const TBatchProgress& progress) {
  TBatchSummary summary;
  const bool bills = request.kind == TPrintRequest::pkBill;
  if (bills) summary.what = "bill";
  const int total = static_cast<int>(slips.size());
  for (int i = 0; i < total; ++i) {
    if (progress && !progress(i, total, slips[i])) {
      summary.cancelled = true;
      return summary;
    }
    TPrintRequest one = request;
    if (bills) {
      one.bill = std::stoll(Utf8(slips[i]));
    } else {
      one.kind = TPrintRequest::pkSlip;
      one.slip = slips[i];
    }
    TBatchOutcome outcome;
    outcome.slip = slips[i];
    try {
      outcome.job = PrintDocument(dataModule, one);
      outcome.printed = true;
    } catch (const std::exception& e) {
      outcome.error = e.what();
    }
    summary.slips.push_back(outcome);
  }
  if (progress) progress(total, total, {});
  return summary;
}

// --- commands -----------------------------------------------------------------

namespace {

int IntegerOption(const TCommandLine& commandLine, const char* name, int fallback, int low,
                  int high) {
  const std::optional<std::string> text = commandLine.Value(name);
  if (!text) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text->c_str(), &end, 10);
  if (end == text->c_str() || *end != '\0' || value < low || value > high) {
    throw ECommandLineError("--" + std::string(name) + " is a whole number from " +
                            std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                            EscapeForMessage(*text) + "'");
  }
  return static_cast<int>(value);
}

// "A,B" (or "A" where `single` allows it, for both) as two decimal numbers.
std::pair<double, double> PairOption(const std::string& name, const std::string& text,
                                     bool single) {
  const auto number = [&](const std::string& part) {
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    if (part.empty() || end == part.c_str() || *end != '\0' || !std::isfinite(v)) {
      throw ECommandLineError("--" + name + " takes numbers like 2.0,-1.0, not '" +
                              EscapeForMessage(text) + "'");
    }
    return v;
  };
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) {
    if (!single) throw ECommandLineError("--" + name + " takes two numbers: RIGHT,DOWN");
    const double v = number(text);
    return {v, v};
  }
  return {number(text.substr(0, comma)), number(text.substr(comma + 1))};
}

void Report(const TPrintJobResult& state) {
  std::fprintf(stderr, "marquill: job %d %s%s\n", state.id, state.state.c_str(),
               state.message.empty() ? "" : (" (" + EscapeForMessage(state.message) + ")").c_str());
}

}  // namespace

int RunPrintCommand(const TCommandLine& commandLine) {
  try {
    TPrintRequest request;
    const bool bills = commandLine.Has("bill") || commandLine.Has("billing-date");
    const int kinds = (commandLine.Has("slip") ? 1 : 0) + (commandLine.Has("all") ? 1 : 0) +
                      (commandLine.Has("date") ? 1 : 0) +
                      (commandLine.Has("calibration-page") ? 1 : 0) +
                      (commandLine.Has("bill") ? 1 : 0) + (commandLine.Has("billing-date") ? 1 : 0);
    if (kinds != 1) {
      throw ECommandLineError(
          "print needs one of --slip N, --all, --date DAY, --bill N, --billing-date YYYY-MM-DD "
          "or --calibration-page");
    }
    if (bills && commandLine.Has("layout")) {
      throw ECommandLineError(
          "--layout does not go with --bill or --billing-date (the summary invoice has its own "
          "layout, Bill.layout)");
    }
    if ((commandLine.Has("issue") || commandLine.Has("archive")) && !bills) {
      throw ECommandLineError("print takes --issue and --archive with --bill or --billing-date");
    }
    if (commandLine.Has("archive") && !commandLine.Has("issue")) {
      throw ECommandLineError("print takes --archive with --issue: an issued invoice is kept");
    }
    if (commandLine.Has("issue") && commandLine.Has("form")) {
      throw ECommandLineError(
          "--issue prints the invoice as it is issued and recorded; --form does not go with it");
    }
    const std::string layoutName = commandLine.Value("layout").value_or("slip");
    if (layoutName != "slip" && layoutName != "invoice") {
      throw ECommandLineError("--layout is slip or invoice, not '" + EscapeForMessage(layoutName) +
                              "'");
    }
    request.invoice = layoutName == "invoice";
    request.form = commandLine.Has("form");
    request.embedFonts = commandLine.Has("embed-fonts");
    request.printer = commandLine.Value("printer").value_or("");
    request.job.copies = IntegerOption(commandLine, "copies", 1, 1, 999);
    request.job.pages = commandLine.Value("pages").value_or("");
    if (!request.job.pages.empty()) CheckPageRanges(request.job.pages);
    request.waitSeconds = IntegerOption(commandLine, "wait", 300, 0, 86400);
    if (commandLine.Has("calibration-page")) {
      request.kind = TPrintRequest::pkCalibration;
      // No database: the page is the printer's, not a slip's.
      std::string printer = request.printer;
      if (printer.empty()) printer = TCupsClient().DefaultPrinter();
      TPrintScratch scratch;
      const std::filesystem::path page = scratch.Folder() / "calibration.pdf";
      WriteCalibrationPage(page, ReadCalibration(printer));
      request.printer = printer;
      const TPrintJobResult done = PrintFile(page, JobTitle(request), request, Report);
      std::printf("printed the calibration page as job %d\n", done.id);
      return 0;
    }
    request.issue = commandLine.Has("issue");
    if (auto folder = commandLine.Value("archive")) {
      request.archive = std::filesystem::path(*folder);
    }
    // The close and the date are checked before the database is opened.
    if (auto bill = commandLine.Value("bill")) request.bill = ParseIdOption("bill", *bill);
    std::optional<TDay> closingDate;
    if (auto date = commandLine.Value("billing-date")) {
      closingDate = ParseDay(std::string_view(*date));
      if (!closingDate) {
        throw ECommandLineError("--billing-date needs a date YYYY-MM-DD, not '" +
                                EscapeForMessage(*date) + "'");
      }
    }
    // Issuing records the invoice: only then is the database written.
    TDataModule1 module(DatabaseSettingText(commandLine),
                        request.issue ? TDbAccess::daReadWrite : TDbAccess::daReadOnly,
                        TDataModule1::TQueriesOnly{});
    const char* const draftNote =
        "this is a draft (見本): add --issue to issue the summary invoice";
    if (commandLine.Has("bill")) {
      request.kind = TPrintRequest::pkBill;
      const TPrintJobResult done = PrintDocument(module, request, Report);
      std::printf("printed bill %lld as job %d (%s)\n", static_cast<long long>(request.bill),
                  done.id, done.state.c_str());
      if (!request.issue) PrintError(draftNote);
      return 0;
    }
    if (closingDate) {
      request.kind = TPrintRequest::pkBill;
      const std::vector<std::u16string> bills = BillsOfClosingDate(module, DayText(*closingDate));
      if (bills.empty()) {
        const std::string date = Utf8(DayText(*closingDate));
        throw EBillingError("締日 " + date + " の請求はありません (no close on " + date +
                            "; nothing was printed)");
      }
      const TBatchSummary summary =
          PrintBatch(module, bills, request, [](int done, int total, const std::u16string& bill) {
            if (!bill.empty()) {
              std::fprintf(stderr, "marquill: printing bill %s (%d of %d)\n", Utf8(bill).c_str(),
                           done + 1, total);
            }
            return true;
          });
      std::printf("%s\n", summary.Text().c_str());
      if (!request.issue && summary.Printed() > 0) {
        PrintError("these are drafts (見本): add --issue to issue the summary invoices");
      }
      return summary.Failed() == 0 ? 0 : 1;
    }
    if (auto day = commandLine.Value("date")) {
      const std::optional<double> date = platform::ParseTypedDate(platform::Utf8ToUtf16(*day));
      if (!date) {
        throw ECommandLineError("--date takes a date such as 2024/4/5 or R6.4.5, not '" +
                                EscapeForMessage(*day) + "'");
      }
      const std::vector<std::u16string> slips = SlipsOfDay(module, *date);
      if (slips.empty()) throw ESlipNotFound("no slip is dated " + *day + "; nothing was printed");
      const TBatchSummary summary =
          PrintBatch(module, slips, request, [](int done, int total, const std::u16string& slip) {
            if (!slip.empty()) {
              std::fprintf(stderr, "marquill: printing slip %s (%d of %d)\n", Utf8(slip).c_str(),
                           done + 1, total);
            }
            return true;
          });
      std::printf("%s\n", summary.Text().c_str());
      return summary.Failed() == 0 ? 0 : 1;
    }
    if (commandLine.Has("all")) {
      request.kind = TPrintRequest::pkAll;
    } else {
      request.slip = platform::Utf8ToUtf16(*commandLine.Value("slip"));
      for (char16_t c : request.slip) {
        if (c < u'0' || c > u'9') {
          throw ECommandLineError("--slip needs a slip number (digits only), not '" +
                                  EscapeForMessage(*commandLine.Value("slip")) + "'");
        }
      }
    }
    const TPrintJobResult done = PrintDocument(module, request, Report);
    std::printf("printed as job %d (%s)\n", done.id, done.state.c_str());
    return 0;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

int RunPrintersCommand(const TCommandLine&) {
  try {
    TCupsClient cups;
    const std::vector<TPrinterInfo> printers = cups.Printers();
    if (printers.empty()) {
      std::printf("no printers on %s\n", TCupsClient::ServerName().c_str());
      return 0;
    }
    for (const TPrinterInfo& p : printers) {
      std::string line = (p.isDefault ? "* " : "  ") + p.name + "  " + p.state;
      if (!p.acceptingJobs) line += ", not accepting jobs";
      if (!p.stateMessage.empty()) line += " (" + p.stateMessage + ")";
      if (!p.description.empty()) line += "  " + p.description;
      const TPrintCalibration c = ReadCalibration(p.name);
      if (!(c == TPrintCalibration{})) {
        char text[120];
        std::snprintf(text, sizeof text,
                      "  [form offset %+.1f mm right, %+.1f mm down, scale %.3f x %.3f]",
                      c.offsetRightMm, c.offsetDownMm, c.scaleX, c.scaleY);
        line += text;
      }
      std::printf("%s\n", EscapeForMessage(line).c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

int RunCalibrateCommand(const TCommandLine& commandLine) {
  try {
    std::string printer = commandLine.Value("printer").value_or("");
    if (printer.empty()) {
      TCupsClient cups;
      printer = cups.DefaultPrinter();
    }
    TPrintCalibration c = ReadCalibration(printer);
    if (auto offset = commandLine.Value("offset")) {
      std::tie(c.offsetRightMm, c.offsetDownMm) = PairOption("offset", *offset, false);
    }
    if (auto scale = commandLine.Value("scale")) {
      std::tie(c.scaleX, c.scaleY) = PairOption("scale", *scale, true);
    }
    if (commandLine.Has("offset") || commandLine.Has("scale")) WriteCalibration(printer, c);
    std::printf("%s: offset %+.2f mm right, %+.2f mm down; scale %.4f x %.4f\n",
                EscapeForMessage(printer).c_str(), c.offsetRightMm, c.offsetDownMm, c.scaleX,
                c.scaleY);
    return 0;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

}  // namespace marquill::app
