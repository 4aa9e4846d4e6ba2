// Ours: the ledger of issued documents (T_発行): every document the program issues is a row,
// written once, in the transaction that issues it, with its 発行番号 (per seller, without gaps,
// never reused), what it was made from (the snapshot of the seller, the customer and every line as
// printed), its figures and the bytes of the file that was handed out.
//
// Why the bytes are kept: a reprint must be the document that was issued, byte for byte,
// for as long as the record is kept. Rendering the snapshot again would depend on the
// layout file, on this program's version and on the installed fonts (an embedded subset
// changes with the font package), none of which stays the same for seven years. The
// snapshot is kept beside them as the readable record of what was printed, and to tell an
// unchanged re-issue from a corrected one.
//
// Kinds: an invoice of one slip today; other kinds (a summary invoice over several slips)
// are issued through the same ledger with a subject text of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marquill/data/DbConnection.h"
#include "marquill/platform/Exceptions.h"

namespace marquill::app {

// ikSummaryInvoice: the summary invoice of a close (締め請求書), subject "bill:N".
enum class TIssuedKind { ikInvoice, ikSummaryInvoice };

// The text the ledger stores for a kind ("invoice"), and back.
std::u16string_view IssuedKindText(TIssuedKind kind);
std::optional<TIssuedKind> IssuedKindFromText(std::u16string_view text);

// The subject of an invoice of one slip: "slip:6". A re-issue is recognised by kind and
// subject.
std::u16string SlipSubject(std::int64_t slipNumber);

// A document that is issued already with the same content; the message names its number.
class EAlreadyIssued : public platform::Exception {
 public:
  EAlreadyIssued(std::int64_t number, const std::string& message)
      : Exception(message), number_(number) {}
  std::int64_t Number() const { return number_; }

 private:
  std::int64_t number_;
};

// A document that may not be issued as it stands (no recipient, an unconfirmed
// registration number); the message says what and for which slip.
class EIssueRefused : public platform::Exception {
 public:
  using Exception::Exception;
};

struct TIssuedDocument {
  std::int64_t seller = 1;
  std::int64_t number = 0;  // 発行番号
  TIssuedKind kind = TIssuedKind::ikInvoice;
  std::u16string subject;
  std::optional<std::int64_t> slip;
  std::u16string issuedAt;         // ISO 8601 with the UTC offset: 2024-04-05T10:11:12+09:00
  std::u16string transactionDate;  // 2024-04-05
  std::u16string recipient;        // as printed
  std::int64_t base10 = 0, tax10 = 0, base8 = 0, tax8 = 0;  // ten-thousandths
  std::int64_t due = 0;                                     // 請求金額, whole yen
  std::optional<std::int64_t> replaces;                     // the 発行番号 corrected
  std::u16string layout, layoutSha256, profile, programVersion;
  std::u16string fileName;                      // the archive name (always set)
  std::optional<std::filesystem::path> folder;  // the archive folder it was kept in
  std::u16string sha256;                        // of `bytes`, hex
  std::u16string snapshot, snapshotSha256;      // JSON
  std::u16string chain;                         // empty when issues were not chained
  std::string bytes;                            // read only by Find
  // The invoice as data (JP PINT XML) issued with the document, set by the render step:
  // kept beside the file in the archive (DataFileName), its SHA-256 in the row. Empty when
  // the document was issued without its data.
  std::string data;           // not read back
  std::u16string dataSha256;  // hex, empty when none
};

// The name the data of an issued document is kept under beside it: `fileName` with .xml.
std::u16string DataFileName(const std::u16string& fileName);

// What to look for; unset fields do not narrow. Dates are the transaction dates
// (YYYY-MM-DD, inclusive), amounts the amount due in whole yen (inclusive), the customer a
// part of the recipient as printed.
struct TIssuedFilter {
  std::optional<std::u16string> from, to;
  std::optional<std::int64_t> min, max;
  std::optional<std::u16string> customer;
};

// One difference between the ledger and an archive folder.
struct TArchiveProblem {
  std::int64_t number = 0;  // 0 for a file the ledger does not know
  std::string what;         // a sentence naming the file and the difference
};

// SHA-256 of `bytes` as lower-case hex.
std::u16string Sha256Hex(std::string_view bytes);

class TIssuedLedger {
 public:
  explicit TIssuedLedger(platform::TDbConnection& connection) : connection_(&connection) {}

  // Issues a document in one transaction: takes the issuers' lock, lets `read` fill `doc`
  // (kind, subject, snapshot and figures; the reads see the transaction), refuses a
  // document whose kind, subject and snapshot equal the latest issue's (EAlreadyIssued),
  // numbers it (the latest issue of the same subject becomes `replaces`), lets `render`
  // make its bytes and file name, records it, keeps the file in doc.folder when one is set
  // (a new file, never replacing one) with its data beside it, and commits. Any failure leaves no
  // row, no number taken and no file. Returns the document as recorded.
  TIssuedDocument Issue(const std::function<void(TIssuedDocument&)>& read,
                        const std::function<void(TIssuedDocument&)>& render);

  // The document of this number with its bytes; nothing when there is none.
  std::optional<TIssuedDocument> Find(std::int64_t number, std::int64_t seller = 1);
  // The documents that match, by 発行番号, without their bytes.
  std::vector<TIssuedDocument> Search(const TIssuedFilter& filter, std::int64_t seller = 1);

  // Checks every entry against its file and every file of the folders against the ledger:
  // missing, altered (SHA-256) and unknown files, numbers missing from the sequence, and
  // with chaining a row whose chain does not follow from the one before. `folder` narrows
  // to one archive folder (entries are looked for there by name); without it each entry's
  // own folder is used. The bytes kept in each row are checked against its SHA-256 too.
  std::vector<TArchiveProblem> Verify(const std::optional<std::filesystem::path>& folder,
                                      std::int64_t seller = 1);

 private:
  platform::TDbConnection* connection_;
};

// The name a document is kept under in the archive: its 発行番号 first (so that the folder
// lists in order of issue), then the invoice's findable name (ArchiveFileName), within 255
// bytes.
std::string IssuedFileName(std::int64_t number, std::u16string_view date,
                           std::u16string_view customer, std::int64_t total,
                           std::int64_t slipNumber);

}  // namespace marquill::app
