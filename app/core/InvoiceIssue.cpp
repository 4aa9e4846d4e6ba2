// Ours: issuing an invoice: the slip read, refused or numbered, recorded with its snapshot and
// bytes in the ledger, kept in the archive and written out.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "InvoiceExport.h"
#include "InvoiceExportInternal.h"
#include "MasterQueries.h"
#include "marquill/pdf/PdfProfile.h"
#include "marquill/platform/Text.h"
#include "marquill/platform/Version.h"

namespace marquill::app {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

namespace {

// Issues one slip as an invoice by handing two callbacks to the ledger. The first reads the seller
// and the slip, refuses what cannot be issued and fills the record with a snapshot; the second,
// run once the ledger has set the number, makes the e-invoice data and the PDF. They share the
// issuer, slip and xml locals of IssueSlip, so the second relies on the first having run. The
// output files are written only after the ledger has committed, so a failure there leaves an
// issued document behind.
QJsonValue JsonText(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

// Now, as the ledger and the page keep it: local time with its UTC offset.
std::u16string IssueTimeNow() {
  const QDateTime now = QDateTime::currentDateTime();
  // Qt gives the offset in seconds. The sign is taken off before dividing, so that quotient and
  // remainder stay positive: -12600 gives 210 minutes, written as -03:30.
  const int offset = now.offsetFromUtc();
  const int minutes = (offset < 0 ? -offset : offset) / 60;
  const QString text = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                       (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
                       QStringLiteral("%1:%2")
                           .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                           .arg(minutes % 60, 2, 10, QLatin1Char('0'));
  return text.toStdU16String();
}

}  // namespace

TIssuedDocument TInvoiceExport::IssueSlip(const std::u16string& slipNumber,
                                          const std::string& fileName,
                                          const std::optional<std::filesystem::path>& archive) {
  // Dropped before anything can throw, so that a failed call does not leave the results of an
  // earlier one to be read as its own.
  archived_.clear();
  warnings_.clear();
  unprintable_.clear();
  // Done before the ledger is touched: a throw here costs no number.
  platform::TAtomicFile::Check(std::filesystem::path(fileName), options_);
  if (slipNumber.empty()) throw ESlipNotFound("伝票が選択されていません。 (no slip is selected)");
  platform::TDbConnection& connection = dm_->ADOConnection1;
  TIssuer issuer;
  Slip slip;
  std::optional<std::filesystem::path> folder;
  // The ledger stores this path with the document, and a later verification may run from another
  // working directory.
  if (archive) folder = std::filesystem::absolute(*archive);
  // Rendered where nobody looks for documents: the archive may not exist yet, and the
  // output may be a FIFO.
  const std::filesystem::path scratchFolder = std::filesystem::temp_directory_path();
  TIssuedLedger ledger(connection);
  TIssuedDocument issued;
  std::string xml;
  try {
    // Both callbacks run inside the ledger's transaction, so a throw from either one leaves no row
    // and no number taken.
    issued = ledger.Issue(
        [&](TIssuedDocument& doc) {
          issuer = ReadIssuer();
          std::vector<Slip> slips = ReadSlips(slipNumber);
          if (slips.empty()) {
            throw ESlipNotFound("伝票番号 " + Utf16ToUtf8(slipNumber) +
                                " の伝票はありません。 (no slip " + Utf16ToUtf8(slipNumber) + ")");
          }
          // Moved to the outer local because the render callback needs it after this one has
          // returned.
          slip = std::move(slips.front());
          ReadLines(slip);
          const std::string n = std::to_string(slip.number);
          if (slip.lines.empty()) {
            throw ENoDetailLines("伝票番号 " + n + " には明細がありません。 (slip " + n +
                                 " has no lines)");
          }
          // What the law asks of the document, refused before a number is taken.
          if (slip.customer.empty()) {
            throw EIssueRefused("伝票番号 " + n +
                                " には取引先がありません。請求書には宛先が必要です。 (slip " + n +
                                " has no customer: an invoice needs a recipient)");
          }
          const TRegistrationCheck check = CheckRegistrationNumber(issuer.registrationNumber);
          // A warning stops the issue only while the seller is unconfirmed; once confirmed, the
          // same warning lets it through.
          if (!check.warning.empty() && !issuer.confirmed) {
            throw EIssueRefused(
                "伝票番号 " + n + ": TM_自社.登録番号 " + Utf16ToUtf8(issuer.registrationNumber) +
                ": " + check.warning +
                "。自社情報のウィンドウで確認してから発行してください。 (confirm the "
                "registration number in the seller's window before issuing)");
          }
          // The customer's row as it stands now, for the record.
          const std::optional<master_queries::TCustomerRow> customer =
              master_queries::CustomerOfSlip(connection, slip.number);
          // The recorded amounts come from Figures, which is given the seller as well as the slip;
          // TotalLines knows only the slip and uses trDown.
          const TInvoiceFigures figures = Figures(issuer, slip);
          const TInvoiceTotals& totals = figures.totals;
          QJsonObject seller{
              {QStringLiteral("name"), JsonText(issuer.name)},
              {QStringLiteral("registrationNumber"), JsonText(issuer.registrationNumber)},
              {QStringLiteral("postalCode"), JsonText(issuer.postalCode)},
              {QStringLiteral("address"), JsonText(issuer.address)},
              {QStringLiteral("phone"), JsonText(issuer.phone)},
              {QStringLiteral("rounding"),
               JsonText(std::u16string(TaxRoundingText(issuer.rounding)))},
              {QStringLiteral("confirmed"), issuer.confirmed}};
          // Stays an empty object when CustomerOfSlip finds no row.
          QJsonObject buyer;
          if (customer) {
            buyer = {{QStringLiteral("id"), static_cast<qint64>(customer->id)},
                     {QStringLiteral("name"), JsonText(customer->name)},
                     {QStringLiteral("postalCode"), JsonText(customer->postalCode)},
                     {QStringLiteral("address"), JsonText(customer->address)}};
          }
          QJsonArray lines;
          for (const Slip::Line& l : slip.lines) {
            lines.append(QJsonObject{{QStringLiteral("productNumber"), JsonText(l.productNumber)},
                                     {QStringLiteral("productName"), JsonText(l.productName)},
                                     {QStringLiteral("price"), JsonText(l.price)},
                                     {QStringLiteral("quantity"), JsonText(l.quantity)},
                                     {QStringLiteral("rate"), l.rate},
                                     {QStringLiteral("amount"), JsonText(FormatYen(l.amount))}});
          }
          // What goes in here decides what counts as a change to the slip, since the ledger
          // compares the hash of this text with that of the last issue. Issue time, layout and
          // program version are left out, so a new layout alone does not permit a new issue.
          // Adding a field would make unchanged slips look changed.
          const QJsonObject snapshot{
              {QStringLiteral("seller"), seller},
              {QStringLiteral("customer"), buyer},
              {QStringLiteral("slip"),
               QJsonObject{{QStringLiteral("number"), static_cast<qint64>(slip.number)},
                           {QStringLiteral("date"), JsonText(slip.date)}}},
              {QStringLiteral("lines"), lines}};
          // QJsonObject keeps its keys sorted, so equal data gives equal bytes and thus an equal
          // hash.
          const QByteArray json = QJsonDocument(snapshot).toJson(QJsonDocument::Compact);
          doc.kind = TIssuedKind::ikInvoice;
          // Together with the kind, this is the key by which the ledger finds an earlier issue of
          // the same slip.
          doc.subject = SlipSubject(slip.number);
          doc.slip = slip.number;
          doc.snapshot = QString::fromUtf8(json).toStdU16String();
          doc.snapshotSha256 = Sha256Hex(std::string_view(json.constData(), json.size()));
          std::u16string date = slip.date;
          // 2024/04/05 becomes 2024-04-05, the form IssuedSearchDate produces, because Search
          // compares dates as text.
          for (char16_t& c : date) {
            if (c == u'/') c = u'-';
          }
          doc.transactionDate = date;
          doc.recipient = slip.customer;
          doc.base10 = totals.Of(10).base;
          doc.tax10 = totals.Of(10).tax;
          doc.base8 = totals.Of(kReducedRate).base;
          doc.tax8 = totals.Of(kReducedRate).tax;
          // Held in whole yen, while FormatYen takes ten-thousandths: 1100 has to be passed on as
          // 11000000, hence the factor of 10000 where it is used.
          doc.due = figures.due;
          doc.layout = Utf8ToUtf16(layout_->LayoutName);
          doc.layoutSha256 = layout_->LayoutSha256;
          doc.profile =
              Utf8ToUtf16(std::string(pdf::OutputProfileName(layout_->PReport1->OutputProfile())));
          doc.programVersion = Utf8ToUtf16(MARQUILL_VERSION_STRING);
          doc.issuedAt = IssueTimeNow();
          doc.folder = folder;
        },
        [&](TIssuedDocument& doc) {
          // The ledger sets the number and the replaced document between the two callbacks, so
          // they can be handed on only from here.
          marks_.number = doc.number;
          marks_.issuedDate = doc.issuedAt.substr(0, 10);
          for (char16_t& c : marks_.issuedDate) {
            if (c == u'-') c = u'/';  // as the slip's date shows
          }
          marks_.replaces = doc.replaces;
          // Clears marks_ however this callback ends, also by a throw, so that this number does
          // not stay behind in the object for a later rendering.
          struct Reset {
            Marks& marks;
            ~Reset() { marks = {}; }
          } reset{marks_};
          doc.fileName = Utf8ToUtf16(
              IssuedFileName(doc.number, slip.date, slip.customer, doc.due * 10000, slip.number));
          // The data is refused, with the issue, before the PDF is made.
          if (einvoice_) xml = EInvoiceBytes(issuer, slip);
          attachedXml_ = xml;
          doc.data = xml;
          doc.bytes = Render(issuer, slip, ScratchName(scratchFolder));
        });
  } catch (...) {
    // The layout outlives this call, so it is reset before the error goes on. This also runs when
    // the read callback refused the slip and no report was begun.
    layout_->PReport1->Abort();
    layout_->PRGridPanel1->BeforePrintChild = nullptr;
    throw;
  }
  // Issue has already written these files before its commit; only their paths are noted here.
  if (issued.folder) {
    archived_.push_back(*issued.folder / Utf16ToUtf8(issued.fileName));
    // The ledger keeps the data beside the document it was issued as.
    if (!issued.dataSha256.empty()) {
      archived_.push_back(*issued.folder / Utf16ToUtf8(DataFileName(issued.fileName)));
    }
  }
  // The number is committed by now and cannot be withdrawn, and issuing the unchanged slip again
  // would be refused. The error therefore names the number and the reprint command that writes the
  // stored bytes.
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
