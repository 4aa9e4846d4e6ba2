// Ours: issuing a summary invoice: the close read and refused or numbered, recorded with its
// snapshot and bytes in the ledger of issued documents, marked issued, kept and written.
#include <unistd.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <sstream>

#include "BillExport.h"
#include "marquill/pdf/PdfProfile.h"
#include "marquill/platform/Text.h"
#include "marquill/platform/Version.h"

namespace marquill::app {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

namespace {

QJsonValue J(const std::u16string& text) {
  return QString::fromStdU16String(text);
}
// Amounts enter the snapshot as the same formatted text that the bill shows, not as JSON numbers:
// 123450000 becomes "12,345".
QJsonValue Yen(std::int64_t raw) {
  return J(FormatYen(raw));
}

// Local time with its UTC offset. The sign is written apart, so hours and minutes come from the
// absolute value: 32400 seconds are 540 minutes and give "+09:00", and -12600 are 210 and give
// "-03:30". IssueBill takes the first ten characters as the issue date, so the date must stay in
// front.
std::u16string IssueTimeNow() {
  const QDateTime now = QDateTime::currentDateTime();
  const int offset = now.offsetFromUtc();
  const int minutes = (offset < 0 ? -offset : offset) / 60;
  return (now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
          (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
          QStringLiteral("%1:%2")
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0')))
      .toStdU16String();
}

// The ledger's key for a close, such as "bill:42"; the prefix sets it apart from a bare number.
std::u16string BillSubject(std::int64_t closing) {
  return u"bill:" + Utf8ToUtf16(std::to_string(closing));
}

}  // namespace

// Returns the finished PDF as bytes: Write produces files only, so the bill goes through a scratch
// file that is read back and, with a key, signed as a whole.
std::string TBillExport::Render(const TBillingIssuer& issuer, const Bill& bill, bool draft) {
  static int counter = 0;  // one thread renders
  // The process id separates programs running at the same time, and the counter separates the
  // bills of one program.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() /
      (".marquill-bill-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".pdf");
  // Set up before Write, so the scratch file also goes when writing, reading or signing throws.
  // The error code keeps remove() from throwing inside a destructor.
  struct Remove {
    std::filesystem::path file;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  } remove{scratch};
  Write(issuer, {bill}, scratch.string(), false, draft);
  std::ifstream in(scratch, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return signingKey_ ? pdf::SignPdf(bytes.str(), *signingKey_) : bytes.str();
}

// Works through two callbacks given to the ledger. The first reads the close, refuses it or fills
// in the record; the second needs doc.number and makes the file name, the XML and the PDF. They
// share issuer, bill and xml through the captured locals, so the second relies on the first having
// run.
TIssuedDocument TBillExport::IssueBill(std::int64_t closing, const std::string& fileName,
                                       const std::optional<std::filesystem::path>& archive) {
  archived_.clear();
  // Tested before a number is given out, as a failure after issuing can only be reported and not
  // undone.
  platform::TAtomicFile::Check(std::filesystem::path(fileName), options_);
  TBillingIssuer issuer;
  Bill bill;
  std::optional<std::filesystem::path> folder;
  // The folder is stored in the record, where a relative path would change its meaning with the
  // working directory.
  if (archive) folder = std::filesystem::absolute(*archive);
  TIssuedLedger ledger(*connection_);
  std::string xml;
  const TIssuedDocument issued = ledger.Issue(
      [&](TIssuedDocument& doc) {
        auto k = ReadClosing(*connection_, closing);
        const std::string n = std::to_string(closing);
        if (!k) throw EBillingError("請求 No." + n + " はありません (no close " + n + ")");
        issuer = ReadBillingIssuer(*connection_);
        const TRegistrationCheck check = CheckRegistrationNumber(issuer.registrationNumber);
        if (!check.error.empty()) throw EIssueRefused("TM_自社.登録番号: " + check.error);
        // A draft may be printed despite such a warning, but issuing needs the seller's
        // confirmation.
        if (!check.warning.empty() && !issuer.confirmed) {
          throw EIssueRefused("請求 No." + n + ": TM_自社.登録番号 " +
                              Utf16ToUtf8(issuer.registrationNumber) + ": " + check.warning +
                              "。自社情報のウィンドウで確認してから発行してください。 (confirm "
                              "the registration number in the seller's window before issuing)");
        }
        bill = ReadBill(*k);
        // Tests the customer record itself; the name stored in the close, which PrintBill would
        // fall back on, is not enough here.
        if (bill.customer.name.empty()) {
          throw EIssueRefused("請求 No." + n +
                              " の取引先に名前がありません (the close's customer " +
                              "has no name: an invoice needs a recipient)");
        }
        const TCloseFigures& g = k->figures;
        QJsonArray lines;
        for (const auto& row : bill.rows) {
          // Subtotals follow from the lines, so the snapshot leaves them out.
          if (row.subtotal) continue;
          const TBillLine& l = row.line;
          lines.append(QJsonObject{{QStringLiteral("slip"), static_cast<qint64>(l.slip)},
                                   {QStringLiteral("date"), J(l.date)},
                                   {QStringLiteral("productNumber"), J(l.productNumber)},
                                   {QStringLiteral("productName"), J(l.productName)},
                                   {QStringLiteral("price"), Yen(l.price)},
                                   {QStringLiteral("quantity"), static_cast<qint64>(l.quantity)},
                                   {QStringLiteral("rate"), l.rate},
                                   {QStringLiteral("amount"), Yen(l.amount)}});
        }
        const QJsonObject snapshot{
            {QStringLiteral("seller"),
             QJsonObject{
                 {QStringLiteral("name"), J(issuer.name)},
                 {QStringLiteral("registrationNumber"), J(issuer.registrationNumber)},
                 {QStringLiteral("postalCode"), J(issuer.postalCode)},
                 {QStringLiteral("address"), J(issuer.address)},
                 {QStringLiteral("phone"), J(issuer.phone)},
                 {QStringLiteral("rounding"), J(std::u16string(TaxRoundingText(issuer.rounding)))},
                 {QStringLiteral("bank"), J(issuer.bank)},
                 {QStringLiteral("branch"), J(issuer.branch)},
                 {QStringLiteral("accountType"), J(issuer.accountType)},
                 {QStringLiteral("accountNumber"), J(issuer.accountNumber)},
                 {QStringLiteral("accountHolder"), J(issuer.accountHolder)}}},
            {QStringLiteral("customer"),
             QJsonObject{{QStringLiteral("id"), static_cast<qint64>(bill.customer.id)},
                         {QStringLiteral("name"), J(bill.customer.name)},
                         {QStringLiteral("postalCode"), J(bill.customer.postalCode)},
                         {QStringLiteral("address"), J(bill.customer.address)}}},
            {QStringLiteral("close"),
             QJsonObject{{QStringLiteral("id"), static_cast<qint64>(k->id)},
                         {QStringLiteral("date"), J(k->date)},
                         {QStringLiteral("due"), J(k->due)},
                         {QStringLiteral("previous"), Yen(g.previous)},
                         {QStringLiteral("payments"), Yen(g.payments)},
                         {QStringLiteral("carried"), Yen(g.carried)},
                         {QStringLiteral("base10"), Yen(g.base10)},
                         {QStringLiteral("tax10"), Yen(g.tax10)},
                         {QStringLiteral("base8"), Yen(g.base8)},
                         {QStringLiteral("tax8"), Yen(g.tax8)},
                         {QStringLiteral("billed"), Yen(g.billed)}}},
            {QStringLiteral("lines"), lines}};
        // QJsonObject keeps its keys sorted, so equal data gives equal bytes and therefore an
        // equal hash.
        const QByteArray json = QJsonDocument(snapshot).toJson(QJsonDocument::Compact);
        doc.kind = TIssuedKind::ikSummaryInvoice;
        doc.subject = BillSubject(k->id);
        doc.snapshot = QString::fromUtf8(json).toStdU16String();
        // The hash covers the UTF-8 bytes, while the snapshot field holds the text as UTF-16; to
        // compare them, convert the text back to UTF-8 first.
        doc.snapshotSha256 = Sha256Hex(std::string_view(json.constData(), json.size()));
        doc.transactionDate = k->date;
        doc.recipient = bill.customer.name;
        // Bases and taxes stay in ten-thousandths of a yen, unlike the amount due below, which is
        // divided down: 123450000 becomes 12345.
        doc.base10 = g.base10;
        doc.tax10 = g.tax10;
        doc.base8 = g.base8;
        doc.tax8 = g.tax8;
        // Whole yen: the figures are whole unless a price carried a fraction, which is cut.
        doc.due = g.billed / 10000;
        // Name and hash together identify the layout that the bill was printed with, be it a file
        // or the built-in one.
        doc.layout = Utf8ToUtf16(layout_->LayoutName);
        doc.layoutSha256 = layout_->LayoutSha256;
        doc.profile =
            Utf8ToUtf16(std::string(pdf::OutputProfileName(layout_->PReport1->OutputProfile())));
        doc.programVersion = Utf8ToUtf16(MARQUILL_VERSION_STRING);
        doc.issuedAt = IssueTimeNow();
        doc.folder = folder;
        // In the issuing transaction: an issued close can no longer be undone.
        MarkClosingIssued(*connection_, k->id);
      },
      [&](TIssuedDocument& doc) {
        const TClosing& k = bill.closing;
        doc.fileName = Utf8ToUtf16(
            IssuedFileName(doc.number, k.date, bill.customer.name, k.figures.billed, k.id));
        // Takes the date from "2024-05-31T14:03:09+09:00" as "2024-05-31". Without an XML target
        // xml stays empty, and so does the record's data.
        if (einvoice_) xml = EInvoiceBytes(issuer, bill, doc.number, doc.issuedAt.substr(0, 10));
        doc.data = xml;
        // Must come before Render, whose call to Write embeds this text when the report makes
        // PDF/A. An empty value clears what an earlier bill left.
        attachedXml_ = xml;
        // Not a draft, so the title and the bill number carry no mark. These bytes, signed if
        // there is a key, are the ones written to fileName below.
        doc.bytes = Render(issuer, bill, false);
      });
  if (issued.folder) {
    archived_.push_back(*issued.folder / Utf16ToUtf8(issued.fileName));
    // A data hash is present only when the bill was issued with XML, which then has its own file
    // beside the PDF.
    if (!issued.dataSha256.empty()) {
      archived_.push_back(*issued.folder / Utf16ToUtf8(DataFileName(issued.fileName)));
    }
  }
  // The number is already given and the close marked, so a failure here does not take the issue
  // back. The error is wrapped to name that number, with which the stored bytes can be written
  // again.
  try {
    platform::WriteFileAtomically(std::filesystem::path(fileName), issued.bytes, options_);
    if (einvoice_) platform::WriteFileAtomically(*einvoice_, xml, options_);
  } catch (const std::exception& e) {
    const std::string n = std::to_string(issued.number);
    throw platform::EFileError("発行番号 " + n +
                               " は発行されましたが、ファイルに書けません。 "
                               "(issued as No. " +
                               n + ", but the output cannot be written: " + e.what() +
                               "; `marquill reprint " + n + "` writes it again)");
  }
  return issued;
}

}  // namespace marquill::app
