// Ours: the summary invoice: the bill layout form, reading a close with its lines, and printing it
// page by page with the balance box, a subtotal per slip and the totals per rate.
#include "BillExport.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Invoice.h"
#include "LayoutChecks.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::FindComponentAs;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;
using namespace report;

// The bytes of Bill.layout, built into the program.
std::string_view BuiltInBillLayoutText();

namespace {

// Stands in for a file name in layout errors and is kept as LayoutName, so the ledger entry of an
// issued bill shows that no file on disk was used.
constexpr const char* kBuiltInName = "<built-in Bill.layout>";
// In whole percent, the unit of TBillLine::rate; a line at this rate gets ※ before its product
// name.
constexpr int kReducedRate = 8;

// Changes only the separators, so "2024-05-31" becomes "2024/05/31"; an empty date stays empty.
std::u16string Slashed(const std::u16string& day) {
  std::u16string out = day;
  for (char16_t& c : out) {
    if (c == u'-') c = u'/';
  }
  return out;
}

// Plain digits without thousands separators, for ids, counts and rates; amounts of money go
// through BillYen instead.
std::u16string Number(std::int64_t n) {
  return Utf8ToUtf16(std::to_string(n));
}

}  // namespace

// Has to run before a layout is parsed, because the parser makes components from the class names
// in the text. The name given here must stay the one that layouts use for their root.
void RegisterBillLayoutClasses() {
  RegisterReportClasses();
  platform::RegisterComponentClass<TF_Bill>("TF_Bill");
}

TF_Bill::TF_Bill() {
  RegisterBillLayoutClasses();
}

std::string TF_Bill::DefaultLayoutFile() {
  return (platform::ExecutableFolder() / "Bill.layout").native();
}

// Parses the embedded text, proves that the root is a TF_Bill, binds its components and records
// name and hash. There is nothing further to fall back on, so an error here reaches the caller,
// also when Load called it.
std::unique_ptr<TF_Bill> TF_Bill::CreateBuiltIn() {
  RegisterBillLayoutClasses();
  std::unique_ptr<platform::TComponent> root =
      platform::ParseLayout(BuiltInBillLayoutText(), kBuiltInName);
  // The cast also gives null for a missing root. While root still owns the object, throwing here
  // frees it.
  if (dynamic_cast<TF_Bill*>(root.get()) == nullptr) {
    throw platform::ELayoutError(kBuiltInName, "", "", "the root is not a TF_Bill");
  }
  // The check above makes the static_cast valid, and ownership passes straight into form, so a
  // failure in BindComponents still frees the whole layout.
  std::unique_ptr<TF_Bill> form(static_cast<TF_Bill*>(root.release()));
  form->BindComponents(kBuiltInName);
  form->LayoutName = kBuiltInName;
  form->LayoutSha256 = Sha256Hex(BuiltInBillLayoutText());
  return form;
}

// A missing file and a broken one are treated differently: an empty or absent name gives the
// built-in layout silently, while a file that fails to load, bind or pass the layout checks is
// first reported through onError. LayoutName tells afterwards which layout is in use.
std::unique_ptr<TF_Bill> TF_Bill::Load(const std::string& fileName,
                                       const std::function<void(const std::exception&)>& onError) {
  // With an error code exists() returns false instead of throwing, so a path that cannot be
  // examined counts as absent and onError is not called.
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) return CreateBuiltIn();
  try {
    RegisterBillLayoutClasses();
    std::unique_ptr<TF_Bill> form = platform::LoadLayoutAs<TF_Bill>(fileName);
    form->BindComponents(fileName);
    form->LayoutName = fileName;
    // Binary mode keeps the bytes as they are on disk, so the hash is that of the file itself and
    // not of converted text.
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    form->LayoutSha256 = Sha256Hex(bytes.str());
    return form;
  } catch (const std::exception& e) {
    // An empty std::function would throw when called, and that exception would leave Load before
    // the fallback.
    if (onError) {
      onError(
          platform::Exception("The bill layout " + fileName +
                              " cannot be used; the built-in layout is used instead: " + e.what()));
    }
  }
  return CreateBuiltIn();
}

// Fills the component pointers by name and then checks that the components sit where printing
// needs them. PrintBill uses these pointers without null checks, so a form must have been through
// here before it prints. PRL_Title is left out on purpose of the binding: PrintBill looks it up
// itself and can do without it.
void TF_Bill::BindComponents(const std::string& fileName) {
  PReport1 = &FindComponentAs<TPReport>(*this, u"PReport1");
  PRPage1 = &FindComponentAs<TPRPage>(*this, u"PRPage1");
  PRGridPanel1 = &FindComponentAs<TPRGridPanel>(*this, u"PRGridPanel1");
  PRI_Seal = &FindComponentAs<TPRImage>(*this, u"PRI_Seal");
  PRL_IssuerAddress = &FindComponentAs<TPRWrapLabel>(*this, u"PRL_IssuerAddress");
  PRL_Bank = &FindComponentAs<TPRWrapLabel>(*this, u"PRL_Bank");
  // Pairs the address of a member pointer with its component name, so that one loop can fill them.
  // A new plain label needs its member, an entry here and a place in one of the two position
  // checks below.
  struct {
    TPRLabel** label;
    const char16_t* name;
  } labels[] = {
      {&PRL_Buyer, u"PRL_Buyer"},
      {&PRL_BuyerAddress, u"PRL_BuyerAddress"},
      {&PRL_ClosingDate, u"PRL_ClosingDate"},
      {&PRL_DueDate, u"PRL_DueDate"},
      {&PRL_BillNo, u"PRL_BillNo"},
      {&PRL_Issuer, u"PRL_Issuer"},
      {&PRL_RegNo, u"PRL_RegNo"},
      {&PRL_IssuerPhone, u"PRL_IssuerPhone"},
      {&PRL_Previous, u"PRL_Previous"},
      {&PRL_Payments, u"PRL_Payments"},
      {&PRL_Carried, u"PRL_Carried"},
      {&PRL_Purchases, u"PRL_Purchases"},
      {&PRL_Tax, u"PRL_Tax"},
      {&PRL_Billed, u"PRL_Billed"},
      {&PRL_LineDate, u"PRL_LineDate"},
      {&PRL_LineSlip, u"PRL_LineSlip"},
      {&PRL_ItemNo, u"PRL_ItemNo"},
      {&PRL_ItemName, u"PRL_ItemName"},
      {&PRL_ItemCount, u"PRL_ItemCount"},
      {&PRL_ItemPrice, u"PRL_ItemPrice"},
      {&PRL_Price, u"PRL_Price"},
      {&PRL_ItemRate, u"PRL_ItemRate"},
      {&PRL_Note, u"PRL_Note"},
      {&PRL_Rate10, u"PRL_Rate10"},
      {&PRL_Rate8, u"PRL_Rate8"},
  };
  for (auto& l : labels) *l.label = &FindComponentAs<TPRLabel>(*this, l.name);
  // The checks dereference the pointers, so they come after the binding.
  RequireGridOnPage(fileName, *PRGridPanel1, *PRPage1);
  // These eight are filled anew for each grid cell while a page prints, so they must lie within
  // the grid's cells and not merely on the page.
  for (TPRLabel* item : {PRL_LineDate, PRL_LineSlip, PRL_ItemNo, PRL_ItemName, PRL_ItemCount,
                         PRL_ItemPrice, PRL_Price, PRL_ItemRate}) {
    RequireInCells(fileName, *item, *PRGridPanel1);
  }
  // Printed once per page at a fixed place. The element type is spelled out because the list mixes
  // TPRLabel and TPRWrapLabel pointers, from which no common type would be deduced.
  for (const platform::TControl* label : std::initializer_list<const platform::TControl*>{
           PRL_Buyer, PRL_BuyerAddress, PRL_ClosingDate, PRL_DueDate, PRL_BillNo, PRL_Issuer,
           PRL_RegNo, PRL_IssuerPhone, PRL_IssuerAddress, PRL_Bank, PRL_Previous, PRL_Payments,
           PRL_Carried, PRL_Purchases, PRL_Tax, PRL_Billed, PRL_Note, PRL_Rate10, PRL_Rate8}) {
    RequireOnPage(fileName, *label, *PRPage1);
  }
}

// The argument counts ten-thousandths of a yen: 123450000 gives "12,345".
std::u16string BillYen(std::int64_t tenThousandths) {
  return FormatYen(tenThousandths);
}

// Keeps only the addresses, so the connection and the layout must outlive the exporter.
TBillExport::TBillExport(platform::TDbConnection& connection, TF_Bill& layout)
    : connection_(&connection), layout_(&layout) {}

// Turns a close into printable rows: its lines in the order read, with a subtotal row after each
// run of lines that share a slip. Callers run it inside their own snapshot or transaction, so that
// the lines match the close already read.
TBillExport::Bill TBillExport::ReadBill(const TClosing& closing) {
  Bill bill;
  bill.closing = closing;
  // Without a customer record the default stays, with an empty name. PrintBill then falls back on
  // the name stored in the close, while IssueBill refuses.
  if (auto k = ReadBillingCustomer(*connection_, closing.customer)) bill.customer = *k;
  const std::vector<TBillLine> lines = ClosingLines(*connection_, closing.id);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bill.rows.push_back({false, lines[i], lines[i].amount});
    // True at the end of the list or when the next line has another slip; the size test comes
    // first and guards the access to i + 1. Lines of one slip must stand together, since a slip
    // split in two would get two subtotals.
    const bool last = i + 1 == lines.size() || lines[i + 1].slip != lines[i].slip;
    if (last) {
      std::int64_t sum = 0;
      for (std::size_t j = i + 1; j-- > 0 && lines[j].slip == lines[i].slip;)
        sum += lines[j].amount;
      // Only the slip and the sum are set, the two values PrintBill reads from a subtotal row.
      Bill::Row subtotal;
      subtotal.subtotal = true;
      subtotal.line.slip = lines[i].slip;
      subtotal.amount = sum;
      bill.rows.push_back(subtotal);
    }
  }
  return bill;
}

// Sets the captions of the shared form, then prints it once per page while the grid callback feeds
// it rows. The form still holds the previous bill's texts, so fields without data are set to empty
// too and not skipped. Needs a report that is already begun, as Write does.
void TBillExport::PrintBill(const TBillingIssuer& issuer, const Bill& bill, bool bookmark,
                            bool draft) {
  TF_Bill& f = *layout_;
  TPReport& report = *f.PReport1;
  const TClosing& k = bill.closing;
  // The layout's own title, put back however the printing ends.
  auto* title = dynamic_cast<TPRLabel*>(f.FindComponent(u"PRL_Title"));
  // Without this, the second draft in a run would start from a title already marked and carry the
  // mark twice.
  struct Restore {
    TPRLabel* label;
    std::u16string caption;
    ~Restore() {
      if (label != nullptr) label->SetCaption(caption);
    }
  } restore{title, title != nullptr ? title->Caption() : u""};
  if (title != nullptr && draft) title->SetCaption(restore.caption + u"（見本）");
  const TCloseFigures& g = k.figures;
  // The customer record's name goes first, then the one stored with the close; if both are empty,
  // a blank gap is printed before 御中.
  const std::u16string name = bill.customer.name.empty() ? k.customerName : bill.customer.name;
  f.PRL_Buyer->SetCaption((name.empty() ? u"　　　　" : name) + u"　御中");
  f.PRL_BuyerAddress->SetCaption(
      (bill.customer.postalCode.empty() ? u"" : u"〒" + bill.customer.postalCode + u"　") +
      bill.customer.address);
  f.PRL_ClosingDate->SetCaption(u"請求締日：" + Slashed(k.date));
  f.PRL_DueDate->SetCaption(u"支払期限：" + Slashed(k.due));
  // This is the close's id on drafts and issued bills alike; the ledger's number goes into the
  // file name and the XML.
  f.PRL_BillNo->SetCaption(u"請求番号：" + Number(k.id) + (draft ? u"　見本（未発行）" : u""));
  f.PRL_Issuer->SetCaption(issuer.name);
  f.PRL_RegNo->SetCaption(u"登録番号：" + issuer.registrationNumber);
  f.PRL_IssuerAddress->SetCaption(
      (issuer.postalCode.empty() ? u"" : u"〒" + issuer.postalCode + u"　") + issuer.address);
  f.PRL_IssuerPhone->SetCaption(issuer.phone.empty() ? u"" : u"TEL　" + issuer.phone);
  std::u16string bank;
  // Without a bank name the whole line stays empty, even if a branch or an account is filled in;
  // otherwise empty parts are skipped without leaving double spaces.
  if (!issuer.bank.empty()) {
    bank = u"振込先：" + issuer.bank;
    for (const std::u16string* part :
         {&issuer.branch, &issuer.accountType, &issuer.accountNumber}) {
      if (!part->empty()) bank += u"　" + *part;
    }
    if (!issuer.accountHolder.empty()) bank += u"　口座名義　" + issuer.accountHolder;
  }
  f.PRL_Bank->SetCaption(bank);
  f.PRI_Seal->SetFileName(Utf16ToUtf8(issuer.seal));
  f.PRL_Previous->SetCaption(BillYen(g.previous));
  f.PRL_Payments->SetCaption(BillYen(g.payments));
  f.PRL_Carried->SetCaption(BillYen(g.carried));
  f.PRL_Purchases->SetCaption(BillYen(g.Purchases()));
  f.PRL_Tax->SetCaption(BillYen(g.Tax()));
  f.PRL_Billed->SetCaption(BillYen(g.billed));
  f.PRL_Rate10->SetCaption(u"10%対象（税抜）" + BillYen(g.base10) + u"円　消費税　" +
                           BillYen(g.tax10) + u"円");
  f.PRL_Rate8->SetCaption(u"8%対象（税抜）" + BillYen(g.base8) + u"円　消費税　" + BillYen(g.tax8) +
                          u"円");

  // Cells per page, counting both lines and subtotals. The page count rounds up: 45 rows in 20
  // cells give (45 + 19) / 20 = 3 pages, and no rows give 0, raised to 1 so that the bill still
  // prints. The grid needs at least one row and one column, as this is the divisor.
  const int rowsPerPage = f.PRGridPanel1->RowCount() * f.PRGridPanel1->ColCount();
  const int pages =
      std::max<int>(1, static_cast<int>((bill.rows.size() + rowsPerPage - 1) / rowsPerPage));
  // Shared by all pages of the bill: the callback moves it on by one per filled cell, so page two
  // goes on where page one stopped.
  std::size_t next = 0;
  f.PRGridPanel1->BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t, std::int32_t,
                                         platform::TRect) {
    TPRLabel* cells[] = {f.PRL_LineDate,  f.PRL_LineSlip,  f.PRL_ItemNo, f.PRL_ItemName,
                         f.PRL_ItemCount, f.PRL_ItemPrice, f.PRL_Price,  f.PRL_ItemRate};
    // The same labels serve all cells, so they are blanked first; otherwise a subtotal would show
    // the previous line's date and price, and unused cells on the last page would repeat the last
    // row.
    for (TPRLabel* l : cells) l->SetCaption(u"");
    if (next >= bill.rows.size()) return;
    const Bill::Row& row = bill.rows[next++];
    if (row.subtotal) {
      f.PRL_ItemName->SetCaption(u"　伝票　" + Number(row.line.slip) + u"　小計");
      f.PRL_Price->SetCaption(BillYen(row.amount));
      return;
    }
    const TBillLine& l = row.line;
    f.PRL_LineDate->SetCaption(Slashed(l.date));
    f.PRL_LineSlip->SetCaption(Number(l.slip));
    f.PRL_ItemNo->SetCaption(l.productNumber);
    f.PRL_ItemName->SetCaption((l.rate == kReducedRate ? u"※" : u"") + l.productName);
    f.PRL_ItemCount->SetCaption(Number(l.quantity));
    f.PRL_ItemPrice->SetCaption(BillYen(l.price));
    f.PRL_Price->SetCaption(BillYen(l.amount));
    f.PRL_ItemRate->SetCaption(Number(l.rate) + u"%");
  };
  // The total must be known before the first Print, which is why the pages are computed from the
  // row count beforehand.
  report.BeginPageGroup(pages);
  TPRLabel* lastPageOnly[] = {f.PRL_Note, f.PRL_Rate10, f.PRL_Rate8};
  for (int page = 0; page < pages; ++page) {
    // With three pages these are hidden on the first two and shown on the third; a single page is
    // first and last at once.
    for (TPRLabel* l : lastPageOnly) l->SetPrintable(page == pages - 1);
    report.Print(*f.PRPage1);
    // The count runs over the whole document, so the opening view is set once, on the first bill's
    // first page, however many bills follow.
    if (report.PageCount() == 1) {
      report.SetOpenAction(report.CreateDestination());
      report.GetOpenAction()->SetDestinationType(pdf::dtFit);
    }
    if (bookmark && page == 0) {
      TPROutlineEntry& entry = report.GetOutlineRoot().AddChild();
      entry.SetTitle(Slashed(k.date) + u":" + name + u" 請求No" + Number(k.id));
      entry.SetDest(&report.CreateDestination());
      entry.Dest()->SetDestinationType(pdf::dtFit);
    }
  }
  // The form is used again for the next bill, so the labels get back their printable state.
  for (TPRLabel* l : lastPageOnly) l->SetPrintable(true);
  // The callback holds references to locals of this call and must not outlive it.
  f.PRGridPanel1->BeforePrintChild = nullptr;
}

// Makes one complete document from the bills, with one bookmark per bill when outlines is set. The
// report's settings are made before BeginDoc, and any failure aborts the document and is passed on
// to the caller.
void TBillExport::Write(const TBillingIssuer& issuer, const std::vector<Bill>& bills,
                        const std::string& fileName, bool outlines, bool draft) {
  TPReport& report = *layout_->PReport1;
  try {
    report.SetUseOutlines(outlines);
    report.SetPageMode(outlines ? pdf::pmUseOutlines : pdf::pmUseNone);
    report.SetFileName(fileName);
    report.SetOutputOptions(options_);
    // One page per bill is the least that PrintBill produces; longer bills go beyond it.
    report.SetExpectedPageCount(static_cast<int>(bills.size()));
    report.BeginDoc();
    // The XML describes a single bill, so it is attached only to a document holding just one. The
    // attachment carries the file name of the XML output without its folder.
    if (report.PdfA() && !attachedXml_.empty() && einvoice_ && bills.size() == 1) {
      pdf::TPdfAttachment file;
      file.FileName = Utf8ToUtf16(einvoice_->filename().string());
      file.Bytes = attachedXml_;
      file.MimeType = "text/xml";
      file.Relationship = "Alternative";
      file.Description = u"JP PINT 1.1.3 (UBL 2.1) summary invoice data";
      report.Doc()->AttachFile(std::move(file));
    }
    for (const Bill& bill : bills) PrintBill(issuer, bill, outlines, draft);
    report.EndDoc();
  } catch (...) {
    report.Abort();
    // If PrintBill threw, the callback still refers to its vanished locals.
    layout_->PRGridPanel1->BeforePrintChild = nullptr;
    throw;
  }
}

namespace {

// The seller's data for drafts. An invalid registration number stops the export, but a mere
// warning passes; IssueBill is stricter and asks for confirmation. A seal may be absent, but one
// that is named must be a regular file.
TBillingIssuer CheckedIssuer(platform::TDbConnection& c) {
  TBillingIssuer issuer = ReadBillingIssuer(c);
  TRegistrationCheck check = CheckRegistrationNumber(issuer.registrationNumber);
  if (!check.error.empty()) throw EBillingError("TM_自社.登録番号: " + check.error);
  std::error_code ec;
  if (!issuer.seal.empty() && !std::filesystem::is_regular_file(Utf16ToUtf8(issuer.seal), ec)) {
    throw EBillingError("TM_自社.印影: the seal image " + Utf16ToUtf8(issuer.seal) +
                        " is not a file that can be read");
  }
  return issuer;
}

}  // namespace

void TBillExport::ExportBill(std::int64_t closing, const std::string& fileName,
                             const std::optional<std::filesystem::path>& archive) {
  archived_.clear();
  // Checks the target first, before the database is read or a page is laid out.
  platform::TAtomicFile::Check(std::filesystem::path(fileName), options_);
  std::vector<Bill> bills;
  TBillingIssuer issuer;
  {
    // Close, issuer and lines come from one state of the database. The block ends before
    // rendering, so the snapshot is not held while files are written.
    platform::TDbReadSnapshot snapshot(*connection_);
    auto k = ReadClosing(*connection_, closing);
    if (!k) {
      throw EBillingError("請求 No." + std::to_string(closing) + " はありません (no close " +
                          std::to_string(closing) + "; `marquill billing list` shows them)");
    }
    issuer = CheckedIssuer(*connection_);
    bills.push_back(ReadBill(*k));
    snapshot.End();
  }
  // Refused before anything is written.
  const std::string xml =
      einvoice_ ? EInvoiceBytes(issuer, bills.front(), bills.front().closing.id, u"") : "";
  // Assigned even when empty, which drops the data of an earlier bill that Write would otherwise
  // embed.
  attachedXml_ = xml;
  // A signed bill is made whole before it is written: the signature covers it.
  std::string signedBytes;
  if (signingKey_) {
    signedBytes = Render(issuer, bills.front(), true);
    platform::WriteFileAtomically(std::filesystem::path(fileName), signedBytes, options_);
  } else {
    Write(issuer, bills, fileName, false, true);
  }
  if (einvoice_) platform::WriteFileAtomically(*einvoice_, xml, options_);
  if (archive) {
    std::error_code ec;
    std::filesystem::create_directories(*archive, ec);
    if (ec) {
      throw platform::EFileError("Cannot create the archive folder " + archive->string() + ": " +
                                 ec.message());
    }
    const TClosing& k = bills.front().closing;
    const std::filesystem::path file =
        *archive / ("請求書_" + ArchiveFileName(k.date, k.customerName, k.figures.billed, k.id));
    // An archived invoice is kept as it was made: never replaced by the program.
    if (std::filesystem::exists(file, ec)) {
      throw EBillingError("the archive already holds " + file.string() +
                          "; it is kept as it is and not written again");
    }
    // With a key the archive gets the very bytes written to fileName; without one the bill is
    // rendered a second time.
    if (signingKey_) {
      platform::WriteNewFile(file, signedBytes);
    } else {
      Write(issuer, bills, file.string(), false, true);
    }
    // Added only once the file is written, so ArchivedFiles lists no file that failed.
    archived_.push_back(file);
  }
}

// Reads all closes of the date in one snapshot, writes them into one file with bookmarks, then
// writes the archive copies one by one. Both go through Write directly, so the signing key and the
// XML output play no part here.
void TBillExport::ExportBillingDate(const std::u16string& date, const std::string& fileName,
                                    const std::optional<std::filesystem::path>& archive) {
  archived_.clear();
  platform::TAtomicFile::Check(std::filesystem::path(fileName), options_);
  std::vector<Bill> bills;
  TBillingIssuer issuer;
  {
    platform::TDbReadSnapshot snapshot(*connection_);
    const std::vector<TClosing> closings = ReadClosings(*connection_, std::nullopt, date);
    if (closings.empty()) {
      throw EBillingError("締日 " + Utf16ToUtf8(date) + " の請求はありません (no close on " +
                          Utf16ToUtf8(date) + ")");
    }
    issuer = CheckedIssuer(*connection_);
    for (const TClosing& k : closings) bills.push_back(ReadBill(k));
    snapshot.End();
  }
  // It matters for the archive loop below, where Write gets one bill at a time and would accept
  // XML left from an earlier export.
  attachedXml_.clear();  // the data belongs to one bill
  Write(issuer, bills, fileName, true, true);
  if (archive) {
    for (const Bill& bill : bills) {
      const TClosing& k = bill.closing;
      std::error_code ec;
      std::filesystem::create_directories(*archive, ec);
      const std::filesystem::path file =
          *archive / ("請求書_" + ArchiveFileName(k.date, k.customerName, k.figures.billed, k.id));
      // A name already taken ends the run: the combined file and the bills archived before it
      // remain, and archived_ lists those.
      if (std::filesystem::exists(file, ec)) {
        throw EBillingError("the archive already holds " + file.string() +
                            "; it is kept as it is and not written again");
      }
      Write(issuer, {bill}, file.string(), false, true);
      archived_.push_back(file);
    }
  }
}

}  // namespace marquill::app
