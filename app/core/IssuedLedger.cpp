// Ours: the ledger of issued documents: issuing in one transaction, finding, searching and checking
// the ledger against its archive folders.
#include "IssuedLedger.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Invoice.h"
#include "Schema.h"
#include "SellerQueries.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::TVariant;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// Keeps issued documents as rows of T_発行, each with its bytes, their SHA-256 and, where the
// seller's issues are chained, a hash that builds on the row before. Issue does its work in one
// transaction: lock, read callback, comparison with the last issue of the same subject, numbering,
// render callback, insert, archive files, commit. A failure on the way removes the files and rolls
// back. Find and Search rebuild documents through FromRow, which reads by position. Verify walks
// the rows in number order and holds numbers, chain, stored copies and archive folders against
// each other.
std::u16string_view IssuedKindText(TIssuedKind kind) {
  // These texts are stored in 種別 and hashed into the chain. Changing one would make chained rows
  // already stored fail Verify, and Issue would no longer find earlier issues of a subject.
  switch (kind) {
    case TIssuedKind::ikInvoice:
      return u"invoice";
    case TIssuedKind::ikSummaryInvoice:
      return u"summary-invoice";
  }
  return u"invoice";
}

std::optional<TIssuedKind> IssuedKindFromText(std::u16string_view text) {
  if (text == u"invoice") return TIssuedKind::ikInvoice;
  if (text == u"summary-invoice") return TIssuedKind::ikSummaryInvoice;
  return std::nullopt;
}

// Slip 42 gives slip:42. Issue finds earlier issues by comparing this text, so its form has to
// stay as it is in the stored rows.
std::u16string SlipSubject(std::int64_t slipNumber) {
  return u"slip:" + Utf8ToUtf16(std::to_string(slipNumber));
}

std::u16string Sha256Hex(std::string_view bytes) {
  const QByteArray hash =
      QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                               QCryptographicHash::Sha256);
  // toHex writes 64 lower-case digits. Hashes are compared as plain text throughout, so the same
  // hash in upper case would not match.
  return Utf8ToUtf16(hash.toHex().toStdString());
}

namespace {

// The order is a contract: FromRow reads by position, Issue binds its values in the same order and
// ReadColumns replaces the last name. The document's bytes, 内容, are not listed; Issue and Find add
// that column themselves, so Search never loads it.
const std::u16string kColumns =
    u"自社ID, 発行番号, 種別, 対象, 伝票番号, 発行日時, 取引年月日, 宛先, 対象額10, 消費税10,"
    u" 対象額8, 消費税8, 請求金額, 訂正元, 版, 版SHA256, 出力形式, プログラム版, ファイル名,"
    u" 保存先, SHA256, 控え, 控えSHA256, 連鎖, データSHA256";

// The columns as read: a ledger made before the data was hashed, opened only to read, has
// no hash of data (and no data) to give.
std::u16string ReadColumns(platform::TDbConnection& c) {
  if (c.ColumnExists(u"T_発行", u"データSHA256")) return kColumns;
  std::u16string columns = kColumns;
  // NULL takes the place of the missing column, so a row still has 25 values and FromRow needs no
  // second form.
  columns.replace(columns.rfind(u"データSHA256"), std::u16string_view(u"データSHA256").size(),
                  u"NULL");
  return columns;
}

TVariant Text(const std::u16string& text) {
  return TVariant(text);
}
// An absent value is passed as an empty TVariant; reading back, FromRow tests the column with
// IsNull.
TVariant Optional(const std::optional<std::int64_t>& value) {
  return value ? TVariant(*value) : TVariant();
}

std::filesystem::path PathOf(const std::u16string& text) {
  return std::filesystem::path(Utf16ToUtf8(text));
}

// Leaves bytes and data empty: Find fills the bytes from its extra column, and of the data the row
// holds only the hash.
TIssuedDocument FromRow(const std::vector<TVariant>& r) {
  TIssuedDocument d;
  // Each read moves this on by one, so the assignments below must follow kColumns without a gap.
  // Two text columns swapped would still compile and quietly exchange their fields.
  std::size_t i = 0;
  auto integer = [&] { return r[i++].AsInteger(); };
  auto optional = [&]() -> std::optional<std::int64_t> {
    // The position moves on before the null test, so that a NULL column is still counted.
    const TVariant& v = r[i++];
    if (v.IsNull()) return std::nullopt;
    return v.AsInteger();
  };
  auto text = [&] { return r[i++].AsString(); };
  d.seller = integer();
  d.number = integer();
  // A kind this program does not know is read as an invoice.
  d.kind = IssuedKindFromText(text()).value_or(TIssuedKind::ikInvoice);
  d.subject = text();
  d.slip = optional();
  d.issuedAt = text();
  d.transactionDate = text();
  d.recipient = text();
  d.base10 = integer();
  d.tax10 = integer();
  d.base8 = integer();
  d.tax8 = integer();
  d.due = integer();
  d.replaces = optional();
  d.layout = text();
  d.layoutSha256 = text();
  d.profile = text();
  d.programVersion = text();
  d.fileName = text();
  if (const TVariant& folder = r[i++]; !folder.IsNull()) d.folder = PathOf(folder.AsString());
  d.sha256 = text();
  d.snapshot = text();
  d.snapshotSha256 = text();
  d.chain = text();
  d.dataSha256 = text();
  return d;
}

// What the chain covers of a row: everything that says what was issued, to whom, for
// how much, and which bytes.
std::u16string ChainText(const TIssuedDocument& d) {
  auto n = [](std::int64_t v) { return Utf8ToUtf16(std::to_string(v)); };
  std::u16string t;
  // Order, number format and line feeds are all part of the hash, so a change here would break the
  // chain of rows already stored. An absent slip or replaced number still adds an empty line,
  // which keeps the parts after it in place. The snapshot is covered through its hash; layout,
  // output profile, program version and folder are not covered.
  for (const std::u16string& part :
       {n(d.seller), n(d.number), std::u16string(IssuedKindText(d.kind)), d.subject,
        d.slip ? n(*d.slip) : u"", d.issuedAt, d.transactionDate, d.recipient, n(d.base10),
        n(d.tax10), n(d.base8), n(d.tax8), n(d.due), d.replaces ? n(*d.replaces) : u"", d.fileName,
        d.sha256, d.snapshotSha256}) {
    t += part;
    t += u'\n';
  }
  // Rows issued without data hash as they did before the data was kept.
  if (!d.dataSha256.empty()) t += d.dataSha256 + u'\n';
  return t;
}

std::u16string ChainOf(const std::u16string& previous, const TIssuedDocument& d) {
  // The previous hash goes into this one, which ties the rows together: altering No. 3 makes No. 3
  // fail, and recomputing its chain value to match makes No. 4 fail instead.
  return Sha256Hex(Utf16ToUtf8(previous + u"\n" + ChainText(d)));
}

std::string Number(std::int64_t n) {
  return "No. " + std::to_string(n);
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Verify reports an empty result as a missing file; an empty file gives an empty string and is
  // compared by its hash.
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

// The read callback has to set at least kind, subject and the snapshot's hash, which decide
// whether the issue goes ahead. The render callback finds number and replaces set, and supplies
// the file name, bytes and data. Hashes and insert come after both, so what either one sets is
// recorded.
TIssuedDocument TIssuedLedger::Issue(const std::function<void(TIssuedDocument&)>& read,
                                     const std::function<void(TIssuedDocument&)>& render) {
  platform::TDbConnection& c = *connection_;
  // A rollback does not undo files, so those written are listed here for removal.
  std::vector<std::filesystem::path> created;
  c.BeginTrans();
  try {
    // Comes before anything is read, since the number is the highest stored plus one and two
    // issues reading side by side would arrive at the same one.
    LockForIssue(c);
    TIssuedDocument doc;
    read(doc);
    const std::u16string kind(IssuedKindText(doc.kind));
    const auto latest = c.SelectRows(
        u"SELECT 発行番号, 控えSHA256 FROM T_発行 WHERE 自社ID = ? AND 種別 = ? AND 対象 = ?"
        u" ORDER BY 発行番号 DESC LIMIT 1",
        {TVariant(doc.seller), Text(kind), Text(doc.subject)});
    if (!latest.empty()) {
      const std::int64_t number = latest[0][0].AsInteger();
      // Only the latest issue is compared. If a slip was issued as No. 3, changed and issued as
      // No. 7, then changed back, it differs from No. 7 and is issued again.
      if (latest[0][1].AsString() == doc.snapshotSha256) {
        const std::string n = std::to_string(number);
        throw EAlreadyIssued(
            number,
            (doc.slip ? "伝票番号 " + std::to_string(*doc.slip) : Utf16ToUtf8(doc.subject)) +
                ": 発行番号 " + n +
                " で発行済みです。内容は変わっていません。印刷し直すには reprint " + n +
                " を使ってください。 (already issued as No. " + n + "; use reprint)");
      }
      // Points to the latest issue and not the first, so corrections form a line: No. 9 replaces
      // No. 7, which replaced No. 3.
      doc.replaces = number;
    }
    // Numbers run per seller across all kinds and start at 1, as COALESCE turns an empty ledger
    // into 0. Nothing is reserved: if this issue fails, the next one gets the same number, which
    // keeps the sequence free of the gaps that Verify reports.
    doc.number = c.SelectRows(u"SELECT COALESCE(MAX(発行番号), 0) + 1 FROM T_発行 WHERE 自社ID = ?",
                              {TVariant(doc.seller)})
                     .at(0)
                     .at(0)
                     .AsInteger();
    render(doc);
    doc.sha256 = Sha256Hex(doc.bytes);
    doc.dataSha256 = doc.data.empty() ? u"" : Sha256Hex(doc.data);
    doc.chain.clear();
    // Comes after render and the two hashes above, because ChainText covers the number, the file
    // name and both hashes.
    if (seller_queries::IssuesChained(c, doc.seller)) {
      const auto previous =
          c.SelectRows(u"SELECT 連鎖 FROM T_発行 WHERE 自社ID = ? AND 発行番号 = ?",
                       {TVariant(doc.seller), TVariant(doc.number - 1)});
      // No. 1 has no row before it, so its chain starts from an empty text, as previousChain does
      // in Verify.
      doc.chain = ChainOf(previous.empty() ? u"" : previous[0][0].AsString(), doc);
    }
    // The column is bound as text, which arbitrary PDF bytes are not, so they are kept as Base64;
    // Find decodes them.
    const QByteArray base64 =
        QByteArray(doc.bytes.data(), static_cast<qsizetype>(doc.bytes.size())).toBase64();
    // The 25 names of kColumns and 内容 make 26 values. A new column needs its name, a placeholder
    // and a value here, and a read at the same position in FromRow.
    c.ExecSQL(u"INSERT INTO T_発行 (" + kColumns +
                  u", 内容) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                  u"?, ?, ?, ?, ?, ?)",
              {TVariant(doc.seller),
               TVariant(doc.number),
               Text(kind),
               Text(doc.subject),
               Optional(doc.slip),
               Text(doc.issuedAt),
               Text(doc.transactionDate),
               Text(doc.recipient),
               TVariant(doc.base10),
               TVariant(doc.tax10),
               TVariant(doc.base8),
               TVariant(doc.tax8),
               TVariant(doc.due),
               Optional(doc.replaces),
               Text(doc.layout),
               Text(doc.layoutSha256),
               Text(doc.profile),
               Text(doc.programVersion),
               Text(doc.fileName),
               doc.folder ? TVariant(Utf8ToUtf16(doc.folder->string())) : TVariant(),
               Text(doc.sha256),
               Text(doc.snapshot),
               Text(doc.snapshotSha256),
               doc.chain.empty() ? TVariant() : Text(doc.chain),
               doc.dataSha256.empty() ? TVariant() : Text(doc.dataSha256),
               TVariant(Utf8ToUtf16(base64.toStdString()))});
    // Files are written between insert and commit: a failed insert leaves no file, and a failed
    // write takes the row back with it.
    if (doc.folder) {
      std::error_code ec;
      std::filesystem::create_directories(*doc.folder, ec);
      if (ec) {
        throw platform::EFileError("Cannot create the archive folder " + doc.folder->string() +
                                   ": " + ec.message());
      }
      const std::filesystem::path file = *doc.folder / PathOf(doc.fileName);
      platform::WriteNewFile(file, doc.bytes);
      // Listed only once the write has succeeded. If WriteNewFile throws, the cleanup below does
      // not delete a file that this call did not make.
      created.push_back(file);
      if (!doc.data.empty()) {
        const std::filesystem::path data = *doc.folder / PathOf(DataFileName(doc.fileName));
        platform::WriteNewFile(data, doc.data);
        created.push_back(data);
      }
    }
    // Still inside the try, so a commit that throws also has its files removed.
    c.CommitTrans();
    return doc;
  } catch (...) {
    // The files were made by this call for a number that is not issued after all.
    for (const std::filesystem::path& file : created) {
      // A failed removal is passed over, so that the rollback still runs and the caller sees the
      // original error.
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
    // Asked first because a failed commit may already have ended the transaction.
    if (c.InTransaction()) c.RollbackTrans();
    throw;
  }
}

std::optional<TIssuedDocument> TIssuedLedger::Find(std::int64_t number, std::int64_t seller) {
  const auto rows =
      connection_->SelectRows(u"SELECT " + ReadColumns(*connection_) +
                                  u", 内容 FROM T_発行 WHERE 自社ID = ? AND 発行番号 = ?",
                              {TVariant(seller), TVariant(number)});
  if (rows.empty()) return std::nullopt;
  TIssuedDocument d = FromRow(rows[0]);
  // 内容 is selected after the columns FromRow reads, so it is the last value. The hash is not
  // checked here; ReprintableDocument and Verify do that.
  const std::string base64 = Utf16ToUtf8(rows[0].back().AsString());
  const QByteArray bytes =
      QByteArray::fromBase64(QByteArray(base64.data(), static_cast<qsizetype>(base64.size())));
  d.bytes.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return d;
}

std::vector<TIssuedDocument> TIssuedLedger::Search(const TIssuedFilter& filter,
                                                   std::int64_t seller) {
  std::u16string sql = u"SELECT " + ReadColumns(*connection_) + u" FROM T_発行 WHERE 自社ID = ?";
  std::vector<TVariant> params = {TVariant(seller)};
  // Each condition adds one placeholder and one value together, which keeps their order the same.
  // Dates are compared as text in the YYYY-MM-DD form, and both ends of a range are included.
  if (filter.from) {
    sql += u" AND 取引年月日 >= ?";
    params.push_back(Text(*filter.from));
  }
  if (filter.to) {
    sql += u" AND 取引年月日 <= ?";
    params.push_back(Text(*filter.to));
  }
  if (filter.min) {
    sql += u" AND 請求金額 >= ?";
    params.push_back(TVariant(*filter.min));
  }
  if (filter.max) {
    sql += u" AND 請求金額 <= ?";
    params.push_back(TVariant(*filter.max));
  }
  if (filter.customer) {
    // The text is a value, never SQL: its wildcards are escaped.
    std::u16string pattern = u"%";
    // A search for 50%_A becomes the pattern %50\%\_A%, which finds that text anywhere in the
    // name. The backslash is escaped too, as it is the escape character itself.
    for (char16_t ch : *filter.customer) {
      if (ch == u'%' || ch == u'_' || ch == u'\\') pattern += u'\\';
      pattern += ch;
    }
    pattern += u'%';
    sql += u" AND 宛先 LIKE ? ESCAPE '\\'";
    params.push_back(Text(pattern));
  }
  // Verify depends on this order to find gaps and to follow the chain.
  sql += u" ORDER BY 発行番号";
  std::vector<TIssuedDocument> found;
  for (const auto& row : connection_->SelectRows(sql, params)) found.push_back(FromRow(row));
  return found;
}

std::vector<TArchiveProblem> TIssuedLedger::Verify(
    const std::optional<std::filesystem::path>& folder, std::int64_t seller) {
  std::vector<TArchiveProblem> problems;
  const std::vector<TIssuedDocument> rows = Search({}, seller);
  // The files each folder should hold.
  std::map<std::filesystem::path, std::set<std::string>> expected;
  // Entered even when no row points to it, so that the files of a given folder are checked against
  // an empty ledger too.
  if (folder) expected[*folder];
  std::int64_t previousNumber = 0;
  std::u16string previousChain;
  for (const TIssuedDocument& d : rows) {
    // If No. 6 follows No. 3, then 4 and 5 are each reported.
    for (std::int64_t gap = previousNumber + 1; gap < d.number; ++gap) {
      problems.push_back({gap, Number(gap) + ": the ledger has no row of this number (the "
                                             "numbers have no gaps: a row was removed)"});
    }
    // A row without a chain value is passed over, and its empty text becomes the start for the
    // next row. After a removed row, the next chained one is usually reported as well, because it
    // was built on the hash that is gone.
    if (!d.chain.empty() && ChainOf(previousChain, d) != d.chain) {
      problems.push_back({d.number, Number(d.number) +
                                        ": the hash chain does not follow from the row before "
                                        "(a ledger row was removed or altered)"});
    }
    previousNumber = d.number;
    previousChain = d.chain;
    // The copy kept in the row.
    const std::optional<TIssuedDocument> full = Find(d.number, seller);
    if (!full || Sha256Hex(full->bytes) != d.sha256) {
      problems.push_back({d.number, Number(d.number) +
                                        ": the copy kept in the ledger does not match its "
                                        "SHA-256"});
    }
    // A given folder takes precedence over the recorded one, so an archive that was moved or
    // copied can be checked where it is now. With neither, only the checks within the ledger
    // apply.
    const std::optional<std::filesystem::path> where = folder ? folder : d.folder;
    if (!where) continue;
    const std::string name = Utf16ToUtf8(d.fileName);
    // Entered before the file is looked at, so that an altered file is not reported a second time
    // as unknown.
    expected[*where].insert(name);
    const std::filesystem::path file = *where / name;
    const std::optional<std::string> bytes = ReadFile(file);
    if (!bytes) {
      problems.push_back({d.number, Number(d.number) + ": the file " +
                                        platform::EscapeForMessage(file.native()) + " is missing"});
    } else if (Sha256Hex(*bytes) != d.sha256) {
      problems.push_back(
          {d.number, Number(d.number) + ": the file " + platform::EscapeForMessage(file.native()) +
                         " was altered (its SHA-256 is " + Utf16ToUtf8(Sha256Hex(*bytes)) +
                         ", the ledger's " + Utf16ToUtf8(d.sha256) + ")"});
    }
    // No data hash means no data file is expected; one lying there under that name is listed as
    // unknown below.
    if (d.dataSha256.empty()) continue;
    const std::string dataName = Utf16ToUtf8(DataFileName(d.fileName));
    expected[*where].insert(dataName);
    const std::filesystem::path dataFile = *where / dataName;
    const std::optional<std::string> data = ReadFile(dataFile);
    if (!data) {
      problems.push_back({d.number, Number(d.number) + ": its data " +
                                        platform::EscapeForMessage(dataFile.native()) +
                                        " is missing"});
    } else if (Sha256Hex(*data) != d.dataSha256) {
      problems.push_back({d.number, Number(d.number) + ": its data " +
                                        platform::EscapeForMessage(dataFile.native()) +
                                        " was altered (its SHA-256 is " +
                                        Utf16ToUtf8(Sha256Hex(*data)) + ", the ledger's " +
                                        Utf16ToUtf8(d.dataSha256) + ")"});
    }
  }
  for (const auto& [dir, names] : expected) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    if (ec) {
      // Number 0 marks a problem that belongs to no single document.
      problems.push_back({0, "the archive folder " + platform::EscapeForMessage(dir.native()) +
                                 " cannot be read: " + ec.message()});
      continue;
    }
    std::vector<std::string> unknown;
    // Looks at the folder's own entries without descending, so a subfolder is itself reported as
    // unknown.
    for (; it != end; it.increment(ec)) {
      const std::string name = it->path().filename().native();
      if (names.count(name) == 0) unknown.push_back(name);
    }
    // The order of directory entries is unspecified; sorting gives the same report for the same
    // state.
    std::sort(unknown.begin(), unknown.end());
    for (const std::string& name : unknown) {
      problems.push_back({0, "the file " + platform::EscapeForMessage((dir / name).native()) +
                                 " is not in the ledger (unknown)"});
    }
  }
  return problems;
}

// 発行000042_a.pdf gives 発行000042_a.xml, and a name without a dot just gets .xml added. The name is
// derived anew at issue and in Verify and is not stored, so a change here would make Verify miss
// the data files already archived.
std::u16string DataFileName(const std::u16string& fileName) {
  const std::size_t dot = fileName.rfind(u'.');
  return (dot == std::u16string::npos ? fileName : fileName.substr(0, dot)) + u".xml";
}

std::string IssuedFileName(std::int64_t number, std::u16string_view date,
                           std::u16string_view customer, std::int64_t total,
                           std::int64_t slipNumber) {
  std::string digits = std::to_string(number);
  // No. 42 becomes 000042; a number of seven digits or more is written in full.
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  const std::string prefix = "発行" + digits + "_";
  std::string name = ArchiveFileName(date, customer, total, slipNumber);
  // Sizes are in UTF-8 bytes, and 255 is the usual limit of a file name on Linux. With a six-digit
  // number the prefix takes 13 bytes, three for each kanji, which leaves 242 for the rest.
  if (prefix.size() + name.size() <= 255) return prefix + name;
  // Shortened by the customer's part once: the bytes its last characters take in the name
  // (ArchiveFileName writes a lone surrogate as one "_").
  std::size_t excess = prefix.size() + name.size() - 255;
  std::u16string who(customer);
  // Takes characters off the end until the excess is covered: with 7 bytes too many and a name
  // ending in kanji of 3 bytes each, the excess goes 7, 4, 1, 0 and three characters are dropped.
  // Date, total and slip number are not shortened.
  while (!who.empty() && excess > 0) {
    const char16_t c = who.back();
    const std::size_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c <= 0xDFFF) ? 1 : 3;
    who.pop_back();
    excess = bytes >= excess ? 0 : excess - bytes;
  }
  return prefix + ArchiveFileName(date, who, total, slipNumber);
}

}  // namespace marquill::app
