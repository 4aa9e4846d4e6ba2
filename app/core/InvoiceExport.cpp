// Ours: the invoice exports: the invoice layout form, reading the seller, slips and lines, and
// printing them with the totals and tax per rate.
#include "InvoiceExport.h"

#include "BillingQueries.h"
#include "InvoiceExportInternal.h"
#include "LayoutChecks.h"
#include "Schema.h"
#include "SellerQueries.h"
#include "SlipQueries.h"
#include "Unprintable.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

#include "marquill/data/Cursor.h"
#include "marquill/data/DataSet.h"
#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Paths.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::FindComponentAs;
using platform::TDbQuery;
using platform::TFieldType;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;
using namespace report;

// The bytes of Invoice.layout, built into the program.
std::string_view BuiltInInvoiceLayoutText();

namespace {

// Takes the place of a file name in layout errors and in LayoutName when no file was read.
constexpr const char* kBuiltInName = "<built-in Invoice.layout>";

}  // namespace

// The parser can only create classes that are registered, so both loaders call this before
// parsing. The form's constructor calls it too, so it runs more than once in a process.
void RegisterInvoiceLayoutClasses() {
  RegisterReportClasses();
  platform::RegisterComponentClass<TF_Invoice>("TF_Invoice");
}

TF_Invoice::TF_Invoice() {
  RegisterInvoiceLayoutClasses();
}

std::string TF_Invoice::DefaultLayoutFile() {
  return (platform::ExecutableFolder() / "Invoice.layout").native();
}

// Parses the embedded text and binds it like a file. Nothing is left to fall back on here, so any
// error goes to the caller.
std::unique_ptr<TF_Invoice> TF_Invoice::CreateBuiltIn() {
  RegisterInvoiceLayoutClasses();
  std::unique_ptr<platform::TComponent> root =
      platform::ParseLayout(BuiltInInvoiceLayoutText(), kBuiltInName);
  // Checked while `root` still owns the component, so a wrong root is freed when this throws.
  // After it the static_cast below is known to hold.
  if (dynamic_cast<TF_Invoice*>(root.get()) == nullptr) {
    throw platform::ELayoutError(kBuiltInName, "", "", "the root is not a TF_Invoice");
  }
  std::unique_ptr<TF_Invoice> form(static_cast<TF_Invoice*>(root.release()));
  form->BindComponents(kBuiltInName);
  form->LayoutName = kBuiltInName;
  form->LayoutSha256 = Sha256Hex(BuiltInInvoiceLayoutText());
  return form;
}

// An empty name or an absent file gives the built-in layout silently. A file that exists but fails
// to parse or bind is reported through `onError` first, and that call is how the export command
// learns that it must return its fallback status.
std::unique_ptr<TF_Invoice> TF_Invoice::Load(
    const std::string& fileName, const std::function<void(const std::exception&)>& onError) {
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) return CreateBuiltIn();
  try {
    RegisterInvoiceLayoutClasses();
    std::unique_ptr<TF_Invoice> form = platform::LoadLayoutAs<TF_Invoice>(fileName);
    form->BindComponents(fileName);
    form->LayoutName = fileName;
    // The hash covers the file's raw bytes, so even an edit that changes only spacing in the
    // layout gives another value.
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    form->LayoutSha256 = Sha256Hex(bytes.str());
    return form;
  } catch (const std::exception& e) {
    // The callback is optional; calling an empty std::function would throw out of this handler and
    // lose the fallback.
    if (onError) {
      onError(
          platform::Exception("The invoice layout " + fileName +
                              " cannot be used; the built-in layout is used instead: " + e.what()));
    }
  }
  return CreateBuiltIn();
}

// Looks up by name each component that printing needs, then checks where they lie. Throwing here
// is what makes Load give up on a file, so a layout is refused before any page is printed rather
// than half-way through an export.
void TF_Invoice::BindComponents(const std::string& fileName) {
  PReport1 = &FindComponentAs<TPReport>(*this, u"PReport1");
  PRPage1 = &FindComponentAs<TPRPage>(*this, u"PRPage1");
  PRGridPanel1 = &FindComponentAs<TPRGridPanel>(*this, u"PRGridPanel1");
  PRI_Logo = &FindComponentAs<TPRImage>(*this, u"PRI_Logo");
  PRL_IssuerAddress = &FindComponentAs<TPRWrapLabel>(*this, u"PRL_IssuerAddress");
  // Pairs the address of each label field with its component name, so one loop can bind them. A
  // new label has to be added here and to the matching placement check below.
  struct {
    TPRLabel** label;
    const char16_t* name;
  } labels[] = {
      {&PRL_Buyer, u"PRL_Buyer"},
      {&PRL_Date, u"PRL_Date"},
      {&PRL_No, u"PRL_No"},
      {&PRL_Issuer, u"PRL_Issuer"},
      {&PRL_RegNo, u"PRL_RegNo"},
      {&PRL_IssuerPhone, u"PRL_IssuerPhone"},
      {&PRL_ItemNo, u"PRL_ItemNo"},
      {&PRL_ItemName, u"PRL_ItemName"},
      {&PRL_ItemPrice, u"PRL_ItemPrice"},
      {&PRL_ItemCount, u"PRL_ItemCount"},
      {&PRL_ItemRate, u"PRL_ItemRate"},
      {&PRL_Price, u"PRL_Price"},
      {&PRL_Note, u"PRL_Note"},
      {&PRL_Base10, u"PRL_Base10"},
      {&PRL_Tax10, u"PRL_Tax10"},
      {&PRL_Base8, u"PRL_Base8"},
      {&PRL_Tax8, u"PRL_Tax8"},
      {&PRL_TotalCaption, u"PRL_TotalCaption"},
      {&PRL_Total, u"PRL_Total"},
  };
  for (auto& l : labels) *l.label = &FindComponentAs<TPRLabel>(*this, l.name);

  // The export prints PRPage1 for each page of an invoice and fills the
  // grid's cells with its lines: lines on a grid the page does not print
  // would be left out of the invoice.
  RequireGridOnPage(fileName, *PRGridPanel1, *PRPage1);
  // These six are refilled for each grid cell while the grid prints, so they have to lie inside
  // its cells.
  for (TPRLabel* item :
       {PRL_ItemNo, PRL_ItemName, PRL_ItemPrice, PRL_ItemCount, PRL_ItemRate, PRL_Price}) {
    RequireInCells(fileName, *item, *PRGridPanel1);
  }
  // These are filled once per invoice and printed with the page itself. One lying elsewhere would
  // leave its figure or name off the paper.
  for (const platform::TControl* label : std::initializer_list<const platform::TControl*>{
           PRL_Buyer, PRL_Date, PRL_No, PRL_Issuer, PRL_RegNo, PRL_IssuerPhone, PRL_IssuerAddress,
           PRL_Note, PRL_Base10, PRL_Tax10, PRL_Base8, PRL_Tax8, PRL_TotalCaption, PRL_Total}) {
    RequireOnPage(fileName, *label, *PRPage1);
  }
}

// Only pointers are kept: the data module and the layout must outlive the exporter. The layout's
// captions are changed during each export, so one layout cannot serve two exports at the same
// time.
TInvoiceExport::TInvoiceExport(TDataModule1& dataModule, TF_Invoice& layout)
    : dm_(&dataModule), layout_(&layout) {}

// Reads the seller and refuses to go on without a name or a well-formed registration number. The
// upgrade check comes first because the queries after it need tables that an older database lacks.
TIssuer TInvoiceExport::ReadIssuer() {
  platform::TDbConnection& connection = dm_->ADOConnection1;
  if (NeedsUpgrade(connection)) {
    throw platform::EDatabaseError(
        "このデータベースは請求書に対応していません。一度ウィンドウで開くか "
        "`marquill init` を実行してください。 (the database lacks the invoice tables: open it "
        "once with the application or run `marquill init`)");
  }
  const std::optional<seller_queries::TSellerRow> row = seller_queries::ReadSeller(connection);
  TIssuer issuer;
  if (!row || row->name.empty()) {
    throw platform::EDatabaseError(
        "自社情報 (TM_自社) が登録されていません。請求書には発行者名と登録番号が必要です。 "
        "(the seller is not set: an invoice needs the issuer's name and registration number)");
  }
  issuer.name = row->name;
  issuer.registrationNumber = row->registrationNumber;
  issuer.postalCode = row->postalCode;
  issuer.address = row->address;
  issuer.phone = row->phone;
  // A rounding text other than the three known ones counts as rounding down.
  issuer.rounding = TaxRoundingFromText(row->rounding).value_or(TTaxRounding::trDown);
  issuer.confirmed = row->confirmed;
  // The account the invoice's data names for payment; a database without the billing
  // columns has none.
  if (connection.ColumnExists(u"TM_自社", u"口座番号")) {
    const TBillingIssuer bank = ReadIssuerBank(connection);
    issuer.payee = {bank.bank, bank.branch, bank.accountType, bank.accountNumber,
                    bank.accountHolder};
  }
  // Only the error, a number that is not T and 13 digits, stops the export here. A check digit
  // that does not match is a warning, and Warn reports it.
  TRegistrationCheck check = CheckRegistrationNumber(issuer.registrationNumber);
  if (!check.error.empty()) throw platform::EDatabaseError("TM_自社.登録番号: " + check.error);
  return issuer;
}

namespace {

// A value of the current row: of a query's field, or of a cursor over it.
using TValueOf = std::function<platform::TVariant(const platform::TField&)>;

}  // namespace

// The fields a slip is read with.
struct TInvoiceExport::SlipFields {
  // One field list serves both the single-slip query and the cursor over all slips, so both SQL
  // statements must return these columns.
  explicit SlipFields(platform::TDbConnection& connection) {
    q.SetConnection(&connection);
    number = &q.AddField(u"伝票番号", TFieldType::ftInteger);
    date = &q.AddField(u"年月日", TFieldType::ftDateTime);
    customer = &q.AddField(u"取引先名", TFieldType::ftWideString, 30);
    postalCode = &q.AddField(u"取引先郵便番号", TFieldType::ftWideString, 8);
    address = &q.AddField(u"取引先住所", TFieldType::ftWideString, 50);
    customerId = &q.AddField(u"取引先ID", TFieldType::ftInteger);
  }
  // Takes the way to fetch a value as a function, so the same mapping works on a query's current
  // row and on a cursor's. A null slip number or customer ID becomes 0.
  Slip Read(const TValueOf& value) const {
    Slip s;
    const platform::TVariant n = value(*number);
    s.number = n.IsNull() ? 0 : n.AsInteger();
    // Keeps the ten characters of the date and drops a time after them; a shorter text stays
    // whole.
    s.date = value(*date).AsString().substr(0, 10);
    s.customer = value(*customer).AsString();
    s.customerPostalCode = value(*postalCode).AsString();
    s.customerAddress = value(*address).AsString();
    const platform::TVariant id = value(*customerId);
    s.customerId = id.IsNull() ? 0 : id.AsInteger();
    return s;
  }
  TDbQuery q{u"Invoice_Slip"};
  platform::TField *number, *date, *customer, *postalCode, *address, *customerId;
};

// The fields a line is read with; `slipNumber` only where the lines of every slip
// are read.
struct TInvoiceExport::LineFields {
  // `withSlipNumber` is for the pass over the lines of all slips, which must tell whose line it
  // has. Otherwise `slipNumber` stays null and must not be used.
  LineFields(platform::TDbConnection& connection, bool withSlipNumber) {
    q.SetConnection(&connection);
    if (withSlipNumber) slipNumber = &q.AddField(u"伝票番号", TFieldType::ftInteger);
    // No pointer is kept because its value is never read; ReadLines sorts by it.
    q.AddField(u"伝票明細ID", TFieldType::ftInteger);
    productNumber = &q.AddField(u"商品番号", TFieldType::ftWideString, 20);
    productName = &q.AddField(u"商品名", TFieldType::ftWideString, 30);
    // Four decimal places match the ten-thousandths of a yen in which amounts are summed.
    price = &q.AddField(u"価格", TFieldType::ftBCD, 4);
    price->SetPrecision(19);
    quantity = &q.AddField(u"数量", TFieldType::ftInteger);
    rate = &q.AddField(u"税率", TFieldType::ftInteger);
    amount = &q.AddField(u"金額", TFieldType::ftBCD, 4);
    amount->SetPrecision(19);
  }
  // The amount is taken from its own column and not worked out from price and quantity. Nulls do
  // not stop the reading: each gets the default chosen below.
  Slip::Line Read(const TValueOf& value) const {
    Slip::Line line;
    line.productNumber = value(*productNumber).AsString();
    line.productName = value(*productName).AsString();
    const platform::TVariant p = value(*price);
    // A null price prints as a blank but counts as 0 in the data. A raw value of 1805000 prints as
    // "180.5".
    line.price = p.IsNull() ? u"" : FormatYen(p.AsCurrency().Raw());
    line.priceValue = p.IsNull() ? 0 : p.AsCurrency().Raw();
    const platform::TVariant n = value(*quantity);
    line.quantity = n.AsString();
    line.quantityValue = n.IsNull() ? 0 : n.AsInteger();
    const platform::TVariant r = value(*rate);
    // A line without a rate is taxed at 10 percent, the same default as TInvoiceLine.
    line.rate = r.IsNull() ? 10 : static_cast<int>(r.AsInteger());
    const platform::TVariant a = value(*amount);
    line.amount = a.IsNull() ? 0 : a.AsCurrency().Raw();
    return line;
  }
  TDbQuery q{u"Invoice_Lines"};
  platform::TField* slipNumber = nullptr;
  platform::TField *productNumber, *productName, *price, *quantity, *rate, *amount;
};

// Reads the one slip numbered `number`, or all slips when it is empty. An unknown number gives an
// empty vector, not an error. The slips come without their lines; ReadLines adds those.
std::vector<TInvoiceExport::Slip> TInvoiceExport::ReadSlips(
    const std::optional<std::u16string>& number) {
  SlipFields fields(dm_->ADOConnection1);
  TDbQuery& q = fields.q;
  q.SetSQL(number ? slip_queries::InvoiceSlipSql() : slip_queries::InvoiceSlipsSql());
  if (number) {
    platform::TParam& p = q.ParamByName(u"番号");
    p.dataType = TFieldType::ftInteger;
    // std::stoll throws on text that does not start with a number or is beyond 64 bits.
    // RunExportCommand has already refused such numbers through SlipNumber.
    p.value = platform::TVariant(static_cast<std::int64_t>(std::stoll(Utf16ToUtf8(*number))));
  }
  q.SetSort(u"伝票番号");
  q.Open();
  std::vector<Slip> slips;
  for (q.First(); !q.Eof(); q.Next()) {
    slips.push_back(fields.Read([](const platform::TField& f) { return f.Value(); }));
  }
  q.Close();
  return slips;
}

// Appends to slip.lines without clearing them, so calling it twice for one slip would double its
// amounts.
void TInvoiceExport::ReadLines(Slip& slip) {
  LineFields fields(dm_->ADOConnection1, false);
  TDbQuery& q = fields.q;
  q.SetSQL(slip_queries::InvoiceLinesOfSlipSql());
  platform::TParam& p = q.ParamByName(u"番号");
  p.dataType = TFieldType::ftInteger;
  p.value = platform::TVariant(slip.number);
  q.SetSort(u"伝票明細ID");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    slip.lines.push_back(fields.Read([](const platform::TField& f) { return f.Value(); }));
  }
  q.Close();
  // Has to follow the last line read: WriteArchive takes the total for the file name from
  // slip.totals.
  slip.TotalLines();
}

// Fills the layout's labels for one slip and prints its pages into the document the caller has
// begun. The layout is shared by all slips of an export, so what is altered for this slip has to
// be put back before the next one. `bookmark` adds an outline entry for the slip.
void TInvoiceExport::PrintSlip(const TIssuer& issuer, const Slip& slip, bool bookmark) {
  TF_Invoice& f = *layout_;
  TPReport& report = *f.PReport1;
  // Lives until the method returns, so that it covers all pages of this slip; what it finds is put
  // in unprintable_ under the slip's number.
  TUnprintableWatch watch(report, Utf8ToUtf16(std::to_string(slip.number)), unprintable_);
  const TInvoiceFigures figures = Figures(issuer, slip);
  const TInvoiceTotals& totals = figures.totals;
  f.PRL_Buyer->SetCaption((slip.customer.empty() ? u"　　　　" : slip.customer) + u"　御中");
  // The date of the transaction is the slip's; the date of issue only an issue has. A
  // draft says on its face that it is not an issued invoice.
  auto text = [](std::int64_t n) { return Utf8ToUtf16(std::to_string(n)); };
  // Issue numbers are never 0 here: a zero in marks_ means that the invoice has not been issued.
  const bool draft = marks_.number == 0;
  // The title is optional. In a layout without such a label this is null, and only the number line
  // shows that the invoice is a draft.
  auto* title = dynamic_cast<TPRLabel*>(f.FindComponent(u"PRL_Title"));
  // The layout's own captions of the labels that are added to, put back however the
  // printing ends.
  struct Restore {
    // Without this the second slip of an export would start from the first one's changed caption
    // and read （見本）（見本）. The destructor also runs when printing throws.
    std::vector<std::pair<TPRLabel*, std::u16string>> saved;
    ~Restore() {
      for (auto& [label, caption] : saved) label->SetCaption(caption);
    }
  } restore;
  const std::u16string titleCaption = title != nullptr ? title->Caption() : u"";
  if (title != nullptr) restore.saved.emplace_back(title, titleCaption);
  if (title != nullptr) {
    title->SetCaption(draft             ? titleCaption + u"（見本）"
                      : marks_.replaces ? titleCaption + u"（修正）"
                                        : titleCaption);
  }
  f.PRL_Date->SetCaption(u"取引年月日：" + slip.date +
                         (draft ? u"" : u"　発行日：" + marks_.issuedDate));
  std::u16string no = u"伝票番号：" + text(slip.number);
  if (draft) {
    no += u"　見本（未発行）";
  } else {
    no += u"　発行番号：" + text(marks_.number);
    if (marks_.replaces) no += u"（発行番号" + text(*marks_.replaces) + u"を訂正）";
  }
  f.PRL_No->SetCaption(no);
  f.PRL_Issuer->SetCaption(issuer.name);
  f.PRL_RegNo->SetCaption(u"登録番号：" + issuer.registrationNumber);
  f.PRL_IssuerAddress->SetCaption(
      (issuer.postalCode.empty() ? u"" : u"〒" + issuer.postalCode + u"　") + issuer.address);
  f.PRL_IssuerPhone->SetCaption(issuer.phone.empty() ? u"" : u"TEL　" + issuer.phone);
  auto yen = [](std::int64_t v) { return FormatYen(v) + u"円"; };
  // A rate without lines gives zeros, so its labels show 0円 rather than what the last slip left in
  // them.
  const TRateTotal standard = totals.Of(10);
  const TRateTotal reduced = totals.Of(kReducedRate);
  f.PRL_Base10->SetCaption(u"10%対象（税抜）　" + yen(standard.base));
  f.PRL_Tax10->SetCaption(u"消費税　" + yen(standard.tax));
  f.PRL_Base8->SetCaption(u"8%対象（税抜）　" + yen(reduced.base));
  f.PRL_Tax8->SetCaption(u"消費税　" + yen(reduced.tax));
  // The amount due is whole yen, rounded once by the seller's rule, and the page says so.
  f.PRL_Total->SetCaption(yen(figures.due * 10000));
  // Saved before the rounding note is added, because the next line builds on the current caption.
  restore.saved.emplace_back(f.PRL_TotalCaption, f.PRL_TotalCaption->Caption());
  f.PRL_TotalCaption->SetCaption(f.PRL_TotalCaption->Caption() + u"（1円未満" +
                                 std::u16string(TaxRoundingText(issuer.rounding)) + u"）");

  const int rowsPerPage = f.PRGridPanel1->RowCount() * f.PRGridPanel1->ColCount();
  // Rounds up: with 10 rows a page, 21 lines give (21 + 9) / 10 = 3 pages, and 20 lines give 2.
  // The maximum keeps one page for a slip without lines.
  const int pages =
      std::max<int>(1, static_cast<int>((slip.lines.size() + rowsPerPage - 1) / rowsPerPage));
  // Counts on across the pages, so page two starts with the line after the last one on page one.
  std::size_t next = 0;
  // Runs for each cell just before it is drawn and puts the next line's values into the labels. It
  // holds references to locals of this method, so it must be removed before they go: at the end
  // here, or in the callers' handlers after an exception.
  f.PRGridPanel1->BeforePrintChild = [&](TPRGridPanel&, TPRCanvas&, std::int32_t, std::int32_t,
                                         platform::TRect) {
    TPRLabel* cells[] = {f.PRL_ItemNo,    f.PRL_ItemName, f.PRL_ItemPrice,
                         f.PRL_ItemCount, f.PRL_ItemRate, f.PRL_Price};
    // The cells after the last line are blanked; otherwise they would repeat that line down to the
    // foot of the grid.
    if (next >= slip.lines.size()) {
      for (TPRLabel* l : cells) l->SetCaption(u"");
      return;
    }
    const Slip::Line& line = slip.lines[next++];
    const bool isReduced = line.rate == kReducedRate;
    f.PRL_ItemNo->SetCaption(line.productNumber);
    // The ※ marks a line taxed at the reduced rate.
    f.PRL_ItemName->SetCaption((isReduced ? u"※" : u"") + line.productName);
    f.PRL_ItemPrice->SetCaption(line.price);
    f.PRL_ItemCount->SetCaption(line.quantity);
    f.PRL_ItemRate->SetCaption(Utf8ToUtf16(std::to_string(line.rate)) + u"%");
    f.PRL_Price->SetCaption(FormatYen(line.amount));
  };
  report.BeginPageGroup(pages);
  TPRLabel* lastPageOnly[] = {f.PRL_Note, f.PRL_Base10,       f.PRL_Tax10, f.PRL_Base8,
                              f.PRL_Tax8, f.PRL_TotalCaption, f.PRL_Total};
  // The rule above the total belongs to the totals: a page without them has none.
  auto* totalsRule = dynamic_cast<TPRLine*>(f.FindComponent(u"PRLine2"));
  for (int page = 0; page < pages; ++page) {
    // Set anew on each page, so the note and totals stay hidden until the last page. A one-page
    // invoice shows them at once.
    for (TPRLabel* l : lastPageOnly) l->SetPrintable(page == pages - 1);
    if (totalsRule != nullptr) totalsRule->SetPrintable(page == pages - 1);
    report.Print(*f.PRPage1);
    // True only after the first page of the whole document, so later slips of a long export leave
    // the opening view alone.
    if (report.PageCount() == 1) {
      report.SetOpenAction(report.CreateDestination());
      report.GetOpenAction()->SetDestinationType(pdf::dtFit);
    }
    // One entry per slip, pointing at its first page, however many pages it has.
    if (bookmark && page == 0) {
      TPROutlineEntry& entry = report.GetOutlineRoot().AddChild();
      entry.SetTitle(slip.date + u":" + slip.customer + u" No" +
                     Utf8ToUtf16(std::to_string(slip.number)));
      entry.SetDest(&report.CreateDestination());
      entry.Dest()->SetDestinationType(pdf::dtFit);
    }
  }
  // The layout goes back to showing all of these labels, as the next use of it may expect.
  for (TPRLabel* l : lastPageOnly) l->SetPrintable(true);
  if (totalsRule != nullptr) totalsRule->SetPrintable(true);
  f.PRGridPanel1->BeforePrintChild = nullptr;
}

// Collects what stands in the way of issuing without stopping the export.
void TInvoiceExport::Warn(const TIssuer& issuer, const Slip& slip) {
  const std::string n = std::to_string(slip.number);
  auto add = [&](std::string text) {
    // The seller's warning has the same text for each slip, so an export of 500 slips would
    // otherwise list it 500 times.
    if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end()) {
      warnings_.push_back(std::move(text));
    }
  };
  if (slip.customer.empty()) {
    add("伝票番号 " + n + ": 取引先がないため請求書として発行できません (slip " + n +
        " has no customer: it cannot be issued as an invoice)");
  }
  const TRegistrationCheck check = CheckRegistrationNumber(issuer.registrationNumber);
  // A seller who has confirmed the number gets no warning: a sole proprietor's number need not
  // follow the check digit rule.
  if (!check.warning.empty() && !issuer.confirmed) {
    add("TM_自社.登録番号 " + Utf16ToUtf8(issuer.registrationNumber) + ": " + check.warning +
        "; it is refused at issue until the seller's window "
        "confirms it");
  }
}

// Prints one invoice as a document of its own and returns its bytes, signed when a key is set. The
// file at `scratch` is only a way station. Archive copies and signed main documents are made here.
std::string TInvoiceExport::Render(const TIssuer& issuer, const Slip& slip,
                                   const std::filesystem::path& scratch) {
  TPReport& report = *layout_->PReport1;
  report.SetUseOutlines(false);
  report.SetPageMode(pdf::pmUseNone);
  report.SetFileName(scratch.string());
  report.SetOutputOptions(options_);
  report.SetExpectedPageCount(1);  // the writing's guess: an invoice is mostly a page
  // Declared before BeginDoc so that the scratch file is removed however the method ends.
  struct Remove {
    std::filesystem::path file;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  } remove{scratch};
  report.BeginDoc();
  AttachEInvoice();
  PrintSlip(issuer, slip, false);
  report.EndDoc();
  // The bytes are read into the result before `remove` is destroyed, so the file is still there at
  // this point.
  return signingKey_ ? pdf::SignPdf(ReadBytes(scratch), *signingKey_) : ReadBytes(scratch);
}

// Writes one slip's archive copy under a name made from date, customer, total and slip number.
// Clashes with this export's own files are looked for before rendering, so a refused name costs no
// work.
void TInvoiceExport::WriteArchive(const TIssuer& issuer, const Slip& slip,
                                  const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    throw platform::EFileError("Cannot create the archive folder " + folder.string() + ": " +
                               ec.message());
  }
  const std::filesystem::path file =
      folder / ArchiveFileName(slip.date, slip.customer, slip.totals.total, slip.number);
  // Neither the document this run wrote nor an archive file it made before
  // is written over by a later one of the same name.
  std::vector<platform::TOutputOptions::TInUse> clashes{
      {mainOutput_, "the document this export wrote"}};
  for (const auto& kept : archived_) clashes.push_back({kept, "an archive file of this export"});
  // std::filesystem::equivalent compares the files themselves and not the spelling of the paths,
  // so a link or a relative path to the same file is found too.
  for (const auto& used : clashes) {
    // Usually `file` does not exist yet. The comparison then sets this error and yields false
    // instead of throwing.
    std::error_code same;
    if (!used.path.empty() && std::filesystem::equivalent(file, used.path, same)) {
      throw platform::EFileError("Cannot create file " + file.string() + ". It is " + used.what +
                                 ", which this export uses; choose another output file.");
    }
  }
  const std::string bytes = Render(issuer, slip, ScratchName(folder));
  // A kept file is never replaced: the same draft again is there already; another one is
  // refused, naming the file.
  std::error_code exists;
  // symlink_status looks at the link itself, so even a link that points nowhere counts as
  // something already there.
  if (std::filesystem::exists(std::filesystem::symlink_status(file, exists))) {
    // Only a regular file with exactly these bytes is accepted as the kept copy. Anything else
    // falls through to WriteNewFile, whose refusal is reworded below.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, exists)) &&
        ReadBytes(file) == bytes) {
      // Listed like a newly written one, so the caller still reports where the copy is.
      archived_.push_back(file);
      return;
    }
  }
  try {
    platform::WriteNewFile(file, bytes);
  } catch (const platform::EFileExists& e) {
    throw platform::EFileExists(std::string(e.what()) +
                                "; the archive never replaces a kept file: issue the invoice "
                                "with --issue (a changed slip becomes a corrected invoice)");
  }
  archived_.push_back(file);
}

void TInvoiceExport::PrepareArchiveFolder(const std::filesystem::path& folder) {
  // Before anything is written: a folder that cannot take the archive fails
  // the export while the main document is still as it was.
  std::error_code ec;
  // status follows links, so a link to a folder is accepted as the archive folder.
  const auto status = std::filesystem::status(folder, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    throw platform::EFileError("Cannot use the archive folder \"" +
                               platform::EscapeForMessage(folder.native()) +
                               "\": it is not a folder; nothing was written");
  }
  // Not an error when the folder exists already.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    throw platform::EFileError("Cannot create the archive folder \"" +
                               platform::EscapeForMessage(folder.native()) + "\": " + ec.message() +
                               "; nothing was written");
  }
}

// Stops at the first failure. The main document and the copies made before it stay on the disk, so
// the error has to say how far the export came.
void TInvoiceExport::WriteArchives(const TIssuer& issuer, const std::vector<Slip>& slips,
                                   const std::filesystem::path& folder) {
  for (std::size_t i = 0; i < slips.size(); ++i) {
    try {
      WriteArchive(issuer, slips[i], folder);
    } catch (const std::exception& e) {
      // What is on the disk now, and what is not, in one message.
      std::string message = std::string(e.what()) + ". Written: \"" +
                            platform::EscapeForMessage(mainOutput_.native()) + "\"";
      for (const auto& kept : archived_) {
        message += ", \"" + platform::EscapeForMessage(kept.native()) + "\"";
      }
      message += ". Not archived: slip";
      // Starts at the slip that failed: if the second of slips 4, 7 and 9 fails, the message ends
      // with "slip 7 9".
      for (std::size_t j = i; j < slips.size(); ++j) {
        message += " " + std::to_string(slips[j].number);
      }
      throw platform::EFileError(message);
    }
  }
}

// The pictures are added after the assignment because it replaces the whole options, including a
// list added earlier. Both the early check and the later writes use the result.
void TInvoiceExport::SetOutputOptions(platform::TOutputOptions options) {
  options_ = std::move(options);
  AddPicturesInUse(options_, *layout_);
}

// Reads everything under one snapshot, prepares the XML, writes the main document, then the
// separate XML file, and last the archive copy. Each step that can refuse the slip itself comes
// before the first output is written.
void TInvoiceExport::ExportSlip(const std::u16string& slipNumber, const std::string& fileName,
                                const std::optional<std::filesystem::path>& archive) {
  TPReport& report = *layout_->PReport1;
  archived_.clear();
  // A target that cannot be written is said before the database is read.
  platform::TAtomicFile::Check(std::filesystem::path(fileName), options_);
  if (slipNumber.empty()) throw ESlipNotFound("伝票が選択されていません。 (no slip is selected)");
  try {
    std::vector<Slip> slips;
    TIssuer issuer;
    {
      // Seller, slip and lines are read from one state of the database, so a change made meanwhile
      // cannot mix old lines with a new customer. The block ends it before the slower printing
      // starts.
      platform::TDbReadSnapshot snapshot(dm_->ADOConnection1);
      issuer = ReadIssuer();
      try {
        slips = ReadSlips(slipNumber);
        if (!slips.empty()) ReadLines(slips.front());
      } catch (const platform::EStoredValueError& e) {
        // The original error does not know the slip; this one names it.
        throw ESlipUnreadable("slip " + Utf16ToUtf8(slipNumber) + ": " + e.what());
      }
      if (slips.empty()) {
        throw ESlipNotFound("伝票番号 " + Utf16ToUtf8(slipNumber) +
                            " の伝票はありません。 (no slip " + Utf16ToUtf8(slipNumber) + ")");
      }
      snapshot.End();
    }
    // A slip without lines is an error when asked for by number, while ExportAllSlips just passes
    // over it.
    if (slips.front().lines.empty()) {
      throw ENoDetailLines("この伝票には明細がありません。 (the slip has no lines)");
    }
    warnings_.clear();
    unprintable_.clear();
    Warn(issuer, slips.front());
    // Refused before anything is written.
    const std::string xml = einvoice_ ? EInvoiceBytes(issuer, slips.front()) : std::string();
    // Kept in the object because Render needs it again for the archive copy, long after this
    // document is closed.
    attachedXml_ = xml;
    if (signingKey_) {
      // A signed document is made whole before it is written: the signature covers it.
      if (archive) PrepareArchiveFolder(*archive);
      // Rendered in the system's temporary folder; only the finished, signed bytes go to the
      // target.
      const std::string bytes =
          Render(issuer, slips.front(), ScratchName(std::filesystem::temp_directory_path()));
      platform::WriteFileAtomically(std::filesystem::path(fileName), bytes, options_);
    } else {
      report.SetUseOutlines(false);
      report.SetPageMode(pdf::pmUseNone);
      report.SetFileName(fileName);
      report.SetOutputOptions(options_);
      report.SetExpectedPageCount(1);
      report.BeginDoc();
      AttachEInvoice();
      PrintSlip(issuer, slips.front(), false);
      // Placed before EndDoc, so that a bad folder leads to Abort while the document is still
      // unfinished.
      if (archive) PrepareArchiveFolder(*archive);
      report.EndDoc();
    }
    // Set only once the document is written: WriteArchive compares its names with it, and
    // WriteArchives reports it as written.
    mainOutput_ = fileName;
    if (einvoice_) platform::WriteFileAtomically(*einvoice_, xml, options_);
    if (archive) WriteArchives(issuer, slips, *archive);
  } catch (...) {
    // Drops an unfinished document. The callback has to go as well: it refers to locals of
    // PrintSlip that no longer exist once the exception has left it.
    report.Abort();
    layout_->PRGridPanel1->BeforePrintChild = nullptr;
    throw;
  }
}

// Walks two cursors in slip order, one over the slips and one over all their lines, and prints
// each slip as it is completed. `progress` is called before the first slip and after each one;
// returning false cancels the export through the same handler as an error.
void TInvoiceExport::ExportAllSlips(const std::string& fileName,
                                    const std::optional<std::filesystem::path>& archive,
                                    const TExportProgress& progress) {
  TPReport& report = *layout_->PReport1;
  archived_.clear();
  warnings_.clear();
  unprintable_.clear();
  attachedXml_.clear();  // the data belongs to one slip's invoice
  platform::TAtomicFile::Check(std::filesystem::path(fileName), options_);
  try {
    platform::TDbConnection& connection = dm_->ADOConnection1;
    platform::TDbReadSnapshot snapshot(connection);
    const TIssuer issuer = ReadIssuer();
    // One pass over the slips and one over the lines of all of them, in step, so that
    // the export holds one slip's lines however many the database has.
    const SlipFields slipFields(connection);
    const LineFields lineFields(connection, true);
    platform::TDbCursor slips(slipFields.q.Name(), slipFields.q);
    platform::TDbCursor lines(lineFields.q.Name(), lineFields.q);
    slips.SetReadAhead(readAhead_);
    lines.SetReadAhead(readAhead_);
    // Counted before the cursors read: while they read ahead, nothing else
    // may use the connection.
    const int total = slip_queries::SlipCount(connection);
    // Both statements have to deliver rows by ascending slip number, since the matching below only
    // ever moves forward.
    slips.Open(slip_queries::InvoiceSlipsInOrderSql());
    lines.Open(slip_queries::InvoiceAllLinesSql());
    const TValueOf slipValue = [&](const platform::TField& f) { return slips.Value(f); };
    const TValueOf lineValue = [&](const platform::TField& f) { return lines.Value(f); };
    report.SetUseOutlines(true);
    report.SetPageMode(pdf::pmUseOutlines);
    report.SetFileName(fileName);
    report.SetOutputOptions(options_);
    // A page a slip, as most are: the pages are then written once, in their
    // place (a wrong guess costs only time).
    report.SetExpectedPageCount(total);
    report.BeginDoc();
    int done = 0;
    if (progress && !progress(done, total)) throw EExportCancelled("cancelled");
    // Kept only when the archive prints them again.
    std::vector<Slip> printed;
    skipped_.clear();
    for (; !slips.Eof(); slips.Next()) {
      // A value of the slip or of a line that cannot be read: the slip is
      // named and (when the caller asked) left out, the others still print.
      std::string unreadable;
      auto noteUnreadable = [&](std::int64_t number, const platform::EStoredValueError& e) {
        // Keeps the first problem of a slip, so a slip with several bad values appears once in
        // skipped_.
        if (unreadable.empty()) unreadable = "slip " + std::to_string(number) + ": " + e.what();
      };
      Slip slip;
      try {
        slip = slipFields.Read(slipValue);
      } catch (const platform::EStoredValueError& e) {
        // (A number that cannot be read cannot be named: raised as it is.)
        slip.number = slips.Value(*slipFields.number).AsInteger();
        noteUnreadable(slip.number, e);
      }
      // The lines come by slip number too: those below this slip's (or without one)
      // belong to no slip still to be printed.
      for (; !lines.Eof(); lines.Next()) {
        const platform::TVariant& n = lines.Value(*lineFields.slipNumber);
        // Stops on the first line that could belong to this slip. For slip 5 and lines of 3, 3, 5,
        // 5, 7 it passes both 3s; the next loop takes the 5s and leaves the 7 for a later slip.
        if (!n.IsNull() && n.AsInteger() >= slip.number) break;
      }
      for (; !lines.Eof(); lines.Next()) {
        const platform::TVariant& n = lines.Value(*lineFields.slipNumber);
        // Leaves the cursor on the other slip's line without moving past it, or that line would be
        // lost.
        if (n.IsNull() || n.AsInteger() != slip.number) break;
        try {
          slip.lines.push_back(lineFields.Read(lineValue));
        } catch (const platform::EStoredValueError& e) {
          // The loop goes on after a bad line, so the cursor still gets past the rest of this
          // slip's lines.
          noteUnreadable(slip.number, e);
        }
      }
      if (!unreadable.empty()) {
        // Unless the caller asked for skipping, the first unreadable slip ends the export.
        if (!skipUnreadable_) throw ESlipUnreadable(unreadable);
        skipped_.push_back(std::move(unreadable));
        // A skipped slip counts as done, so the progress still reaches the total.
        ++done;
        if (progress && !progress(done, total)) throw EExportCancelled("cancelled");
        continue;
      }
      slip.TotalLines();
      // A slip without lines gets no page and is not listed as skipped.
      if (!slip.lines.empty()) {
        Warn(issuer, slip);
        PrintSlip(issuer, slip, true);
        // Moved only after printing, since the slip is not used again. Without an archive nothing
        // is kept, and memory stays at one slip.
        if (archive) printed.push_back(std::move(slip));
      }
      ++done;
      if (progress && !progress(done, total)) throw EExportCancelled("cancelled");
    }
    // The cursors read inside the snapshot, so they are closed before it ends.
    lines.Close();
    slips.Close();
    snapshot.End();
    if (report.PageCount() == 0) {
      // The handler below calls Abort once more when this throws, so a second call has to do no
      // harm.
      report.Abort();
      throw ENoDetailLines("どの伝票にも明細がありません。 (no slip has lines)");
    }
    if (archive) PrepareArchiveFolder(*archive);
    report.EndDoc();
    mainOutput_ = fileName;
    // Works from the slips kept in memory: the cursors and the snapshot are closed by now.
    if (archive) WriteArchives(issuer, printed, *archive);
  } catch (...) {
    // Cancelling also ends here, so a cancelled export drops its document just as a failed one
    // does.
    report.Abort();
    layout_->PRGridPanel1->BeforePrintChild = nullptr;
    throw;
  }
}

}  // namespace marquill::app
