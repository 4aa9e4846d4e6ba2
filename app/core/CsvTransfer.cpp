// Ours: CSV import and export: encodings, quoting, and the checks of every row before a write.
#include "CsvTransfer.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <set>

#include "BillingCycle.h"
#include "marquill/data/Value.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

namespace {

// Code page 932 through glibc's converter, the one the program's CP932 table was made from.
class TIconv {
 public:
  // iconv_open takes the target first and then the source, and this constructor keeps that order.
  // It reports failure as -1 cast to the handle type, not as null. Throwing here means that the
  // destructor does not run, so iconv_close is not called on the invalid handle.
  TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw EBillingError(std::string("this system cannot convert ") + from + " to " + to);
    }
  }
  ~TIconv() { iconv_close(cd_); }
  // The object owns the descriptor, and a copy would close it a second time.
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  // The converted bytes, or nothing at the first byte (or character) it cannot convert;
  // `failedAt` then is its offset.
  std::optional<std::string> Convert(const std::string& in, std::size_t* failedAt = nullptr) {
    // Large enough that the conversion does not run out of room: a one-byte half-width kana of
    // CP932 becomes 3 bytes of UTF-8, within the 4 allowed per input byte. A failure below
    // therefore points at the input and not at the buffer.
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    // Puts the descriptor back into its initial state, so one object can convert many lines
    // independently, as ExportCsv does.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
      // iconv stops with src at the sequence it could not convert, so the consumed length is its
      // offset: 10 bytes in with 4 left gives 6.
      if (failedAt) *failedAt = in.size() - srcLeft;
      return std::nullopt;
    }
    // Cuts off the unused tail, since the buffer was created at its full size.
    out.resize(out.size() - dstLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

// The UTF-8 byte order mark. ExportCsv writes it first, and ImportCsv removes it by its length of
// 3 bytes.
const char kBom[] = "\xEF\xBB\xBF";

// Quotes a field when it holds a comma, a quote or a line break, and doubles the quotes inside it:
// a"b becomes "a""b". ParseCsv undoes exactly this. Leading or trailing spaces do not cause
// quoting, and ParseCsv keeps them.
std::u16string Quoted(const std::u16string& field) {
  const bool quote = field.find_first_of(u",\"\r\n") != std::u16string::npos;
  if (!quote) return field;
  std::u16string out = u"\"";
  for (char16_t ch : field) {
    if (ch == u'"') out += u'"';
    out += ch;
  }
  return out + u"\"";
}

std::u16string Line(const std::vector<std::u16string>& fields) {
  std::u16string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += u',';
    line += Quoted(fields[i]);
  }
  // Ends the record with CR LF, the line ending that RFC 4180 gives for CSV.
  return line + u"\r\n";
}

bool ValidUtf8(const std::string& bytes) {
  std::u16string ignored;
  return platform::StrictUtf8ToUtf16(bytes, ignored);
}

std::string Utf8(const std::u16string& text) {
  return Utf16ToUtf8(text);
}

// ---- checks -----------------------------------------------------------------

struct TRowCheck {
  // Gathers the problems of one row instead of stopping at the first, so a user can correct the
  // row in one go. An empty list means the row has passed so far.
  std::vector<std::string> problems;
  void Add(std::string p) { problems.push_back(std::move(p)); }
};

std::optional<std::int64_t> Integer(const std::u16string& text) {
  // At most 18 characters, so the sum below cannot overflow: 18 nines are below the 64-bit limit
  // of about 9.2 * 10^18. A minus sign counts as one of them.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  std::size_t i = 0;
  const bool negative = text[0] == u'-';
  if (negative) i = 1;
  // A lone "-" has no digits and is not a number.
  if (i == text.size()) return std::nullopt;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    v = v * 10 + (text[i] - u'0');
  }
  return negative ? -v : v;
}

// Checks a positive whole number. `out` is set when the text passes and is otherwise left alone,
// so callers use an empty optional to skip checks that need the key. An empty optional field is
// neither a problem nor a key.
void Key(TRowCheck& check, const std::u16string& name, const std::u16string& text, bool required,
         std::optional<std::int64_t>* out = nullptr) {
  if (text.empty()) {
    if (required) check.Add(Utf8(name) + " is empty");
    return;
  }
  auto v = Integer(text);
  if (!v || *v < 1) {
    check.Add(Utf8(name) + " '" + Utf8(text) + "' is not a number of 1 or more");
    return;
  }
  if (out) *out = v;
}

void Length(TRowCheck& check, const std::u16string& name, const std::u16string& text,
            std::size_t most) {
  // Counts UTF-16 units, so a character outside the basic plane counts as two.
  if (text.size() > most) {
    check.Add(Utf8(name) + " is longer than " + std::to_string(most) + " characters");
  }
}

void MoneyField(TRowCheck& check, const std::u16string& name, const std::u16string& text,
                bool required) {
  if (text.empty()) {
    if (required) check.Add(Utf8(name) + " is empty");
    return;
  }
  std::string reason;
  // Parses to validate and drops the value; the row keeps its text, and that text is what goes to
  // InsertTransferRow.
  if (!platform::Currency::Parse(text, &reason)) {
    check.Add(Utf8(name) + " '" + Utf8(text) + "' is not an amount (" + reason + ")");
  }
}

void Rate(TRowCheck& check, const std::u16string& name, const std::u16string& text) {
  // An empty rate passes, as the field is optional.
  if (!text.empty() && text != u"10" && text != u"8") {
    check.Add(Utf8(name) + " is 10 or 8, not '" + Utf8(text) + "'");
  }
}

void DayField(TRowCheck& check, const std::u16string& name, std::u16string& text, bool required) {
  if (text.empty()) {
    if (required) check.Add(Utf8(name) + " is empty");
    return;
  }
  // Rewrites the caller's field, so 2024/04/05 is checked and later inserted as 2024-04-05.
  for (char16_t& ch : text) {
    if (ch == u'/') ch = u'-';
  }
  if (!ParseDay(text)) check.Add(Utf8(name) + " '" + Utf8(text) + "' is not a date YYYY-MM-DD");
}

// A slip's date as the database keeps it: 'YYYY-MM-DD HH:MM:SS'.
void StampField(TRowCheck& check, std::u16string& text) {
  auto when = platform::ParseDateTimeText(text);
  if (!when) {
    check.Add("年月日 '" + Utf8(text) + "' is not a date (YYYY-MM-DD [HH:MM:SS])");
    return;
  }
  const platform::DateTimeParts p = platform::DecodeDateTime(*when);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  text = Utf8ToUtf16(buf);
}

}  // namespace

// Case-sensitive; an unknown or empty name gives nullopt, and the caller words the error.
std::optional<TTransferTable> TransferTableNamed(std::string_view name) {
  if (name == "customers") return TTransferTable::ttCustomers;
  if (name == "products") return TTransferTable::ttProducts;
  if (name == "slips") return TTransferTable::ttSlips;
  if (name == "payments") return TTransferTable::ttPayments;
  return std::nullopt;
}

// Builds the file in memory and returns it complete, so a character that cannot be converted
// raises EBillingError before the caller has written anything.
std::string ExportCsv(platform::TDbConnection& c, TTransferTable table, TCsvEncoding encoding) {
  std::vector<std::u16string> lines;
  // The header comes from TransferColumns, the same list ImportCsv demands, so an exported file
  // has the header an import accepts.
  lines.push_back(Line(TransferColumns(table)));
  for (const auto& row : ReadTransferRows(c, table)) lines.push_back(Line(row));
  if (encoding == TCsvEncoding::ceUtf8Bom) {
    std::string out = kBom;
    for (const auto& l : lines) out += Utf8(l);
    return out;
  }
  TIconv toCp932("CP932", "UTF-8");
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string utf8 = Utf8(lines[i]);
    std::size_t at = 0;
    auto bytes = toCp932.Convert(utf8, &at);
    if (!bytes) {
      // Widens the failing byte to the whole character, since UTF-8 continuation bytes have the
      // form 10xxxxxx. A three-byte character at offset 6 gives end = 9, and the message shows it
      // intact. The row number in that message counts the header as row 1.
      std::size_t end = at + 1;
      while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
      throw EBillingError("row " + std::to_string(i + 1) + " has the character " +
                          utf8.substr(at, end - at) +
                          " that Shift_JIS (CP932) has no code for; export as UTF-8 instead");
    }
    out += *bytes;
  }
  return out;
}

// Reads the text one character at a time, with inQuotes deciding whether a comma or line break is
// data or a separator. The line a,"b,""c""" gives the two fields a and b,"c". The numbers of
// fields per record are not compared here; ImportCsv does that.
std::vector<TCsvRecord> ParseCsv(std::u16string_view text) {
  std::vector<TCsvRecord> records;
  std::size_t i = 0;
  int line = 1;
  while (i < text.size()) {
    TCsvRecord record;
    // The line on which the record starts. Quoted fields may span lines, so this can differ from
    // the record's position in the list.
    record.line = line;
    std::u16string field;
    bool quoted = false, inQuotes = false, ended = false;
    while (i < text.size() && !ended) {
      const char16_t ch = text[i];
      if (inQuotes) {
        // Must be tested before the closing quote below, or the first of two doubled quotes would
        // end the field.
        if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
          field += u'"';
          i += 2;
          continue;
        }
        if (ch == u'"') {
          inQuotes = false;
          ++i;
          continue;
        }
        // Counts LF alone, so a CR LF inside quotes advances the line number once.
        if (ch == u'\n') ++line;
        field += ch;
        ++i;
        continue;
      }
      // A quote opens a quoted field at its start; later in an unquoted field it is kept as data,
      // as in 5"x.
      if (ch == u'"' && field.empty() && !quoted) {
        inQuotes = quoted = true;
        ++i;
      } else if (ch == u',') {
        record.fields.push_back(std::move(field));
        field.clear();
        quoted = false;
        ++i;
      } else if (ch == u'\r' || ch == u'\n') {
        // Takes CR LF as one ending and also accepts a lone CR or LF, so files from different
        // systems parse alike.
        i += (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        ++line;
        ended = true;
      } else {
        field += ch;
        ++i;
      }
    }
    // The text ran out inside quotes. The message names the line where the record began, because a
    // forgotten quote swallows the lines after it.
    if (inQuotes) {
      throw EBillingError("line " + std::to_string(record.line) + ": a quoted field is not closed");
    }
    // The last field has no comma after it and is stored here. This also covers a file without a
    // final line break, and "a," gives two fields, the second empty.
    record.fields.push_back(std::move(field));
    // Blank lines hold no row.
    if (!(record.fields.size() == 1 && record.fields[0].empty())) {
      records.push_back(std::move(record));
    }
  }
  return records;
}

// Works in two passes: the first checks the rows and collects refusals, the second inserts them in
// one transaction and is reached with no refusals. Bad rows are returned in the result, while text
// in the wrong encoding or an unclosed quote raises EBillingError.
TCsvImportResult ImportCsv(platform::TDbConnection& c, TTransferTable table,
                           const std::string& bytes, std::optional<TCsvEncoding> encoding) {
  c.CheckWritable("csv import");
  std::string utf8;
  const bool bom = bytes.rfind(kBom, 0) == 0;
  if (!encoding) {
    // A byte order mark or valid UTF-8 decides for UTF-8, and CP932 is the fallback. Pure ASCII
    // digits and letters count as valid UTF-8. An encoding given by the caller skips this guess.
    encoding = bom || ValidUtf8(bytes) ? TCsvEncoding::ceUtf8Bom : TCsvEncoding::ceCp932;
  }
  if (*encoding == TCsvEncoding::ceUtf8Bom) {
    utf8 = bom ? bytes.substr(3) : bytes;
    if (!ValidUtf8(utf8)) throw EBillingError("the file is not UTF-8 text");
  } else {
    TIconv fromCp932("UTF-8", "CP932");
    std::size_t at = 0;
    auto converted = fromCp932.Convert(bytes, &at);
    if (!converted) {
      throw EBillingError("the file is not Shift_JIS (CP932) text: byte " + std::to_string(at) +
                          " has no meaning there");
    }
    utf8 = *converted;
  }
  std::vector<TCsvRecord> records = ParseCsv(Utf8ToUtf16(utf8));
  const std::vector<std::u16string>& columns = TransferColumns(table);
  TCsvImportResult result;
  // The header must match in number, order and spelling of the columns, because the checks below
  // address fields by position. An empty file is refused the same way.
  if (records.empty() || records[0].fields != columns) {
    std::string names;
    for (const auto& col : columns) names += (names.empty() ? "" : ",") + Utf8(col);
    result.refused.push_back({1, "the header row must be " + names});
    return result;
  }
  // Every row is checked before anything is written; keys given twice in the file count.
  std::set<std::int64_t> keys, lineKeys;
  // Maps a slip number to the date and customer of its first row, which later rows of that slip
  // must repeat.
  std::map<std::int64_t, std::pair<std::u16string, std::u16string>> slips;
  for (std::size_t n = 1; n < records.size(); ++n) {
    // Taken by non-const reference because the date checks rewrite fields in place, and the insert
    // loop reads these same records.
    TCsvRecord& rec = records[n];
    TRowCheck check;
    std::vector<std::u16string>& r = rec.fields;
    // Skips the remaining checks, which would index fields that a short row does not have.
    if (r.size() != columns.size()) {
      result.refused.push_back({rec.line, "the row has " + std::to_string(r.size()) +
                                              " fields, not " + std::to_string(columns.size())});
      continue;
    }
    std::optional<std::int64_t> key, customer, product, lineKey;
    switch (table) {
      case TTransferTable::ttCustomers:
        Key(check, columns[0], r[0], false, &key);
        // The database is asked first, then the set of keys already seen; insert().second is false
        // for a key that came earlier in the file. A row without a key skips both.
        if (key && (CustomerExists(c, *key) || !keys.insert(*key).second)) {
          check.Add("取引先ID " + std::to_string(*key) + " is there already");
        }
        if (r[1].empty()) check.Add("取引先名 is empty");
        Length(check, columns[1], r[1], 30);
        Length(check, columns[2], r[2], 8);
        Length(check, columns[3], r[3], 50);
        if (!r[4].empty()) {
          auto day = Integer(r[4]);
          if (!day || !IsValidClosingDay(static_cast<int>(*day))) {
            check.Add("締め日 is 1 to 28 or 99 (the month's end), not '" + Utf8(r[4]) + "'");
          }
        }
        if (!IsValidPaymentTerms(r[5])) {
          check.Add("支払条件 '" + Utf8(r[5]) + "' is not like 翌月末払い or 翌月10日払い");
        }
        MoneyField(check, columns[6], r[6], false);
        DayField(check, columns[7], r[7], false);
        break;
      case TTransferTable::ttProducts:
        Key(check, columns[0], r[0], false, &key);
        if (key && (ProductExists(c, *key) || !keys.insert(*key).second)) {
          check.Add("商品ID " + std::to_string(*key) + " is there already");
        }
        Length(check, columns[1], r[1], 20);
        if (r[2].empty()) check.Add("商品名 is empty");
        Length(check, columns[2], r[2], 30);
        MoneyField(check, columns[3], r[3], true);
        Rate(check, columns[4], r[4]);
        break;
      case TTransferTable::ttSlips: {
        Key(check, columns[0], r[0], true, &key);
        StampField(check, r[1]);
        Key(check, columns[2], r[2], true, &customer);
        if (customer && !CustomerExists(c, *customer)) {
          check.Add("取引先ID " + std::to_string(*customer) + " does not exist");
        }
        if (key) {
          // A slip with several lines repeats its number, so a repeat is no error here.
          // try_emplace keeps the first row's values, and SlipExists is asked at that first row
          // alone.
          auto [it, isNew] = slips.try_emplace(*key, r[1], r[2]);
          if (isNew && SlipExists(c, *key)) {
            check.Add("伝票番号 " + std::to_string(*key) + " is there already");
          }
          if (!isNew && (it->second.first != r[1] || it->second.second != r[2])) {
            check.Add("the rows of 伝票番号 " + std::to_string(*key) +
                      " differ in 年月日 or 取引先ID");
          }
        }
        // With these four fields empty the row stands for a slip without detail lines, so a
        // missing product or amount is no problem then.
        const bool hasLine = !r[3].empty() || !r[4].empty() || !r[5].empty() || !r[6].empty();
        if (hasLine) {
          Key(check, columns[3], r[3], false, &lineKey);
          if (lineKey && (LineExists(c, *lineKey) || !lineKeys.insert(*lineKey).second)) {
            check.Add("伝票明細ID " + std::to_string(*lineKey) + " is there already");
          }
          Key(check, columns[4], r[4], true, &product);
          if (product && !ProductExists(c, *product)) {
            check.Add("商品ID " + std::to_string(*product) + " does not exist");
          }
          MoneyField(check, columns[5], r[5], true);
          auto quantity = Integer(r[6]);
          if (!quantity || *quantity < 1) check.Add("数量 must be a whole number of 1 or more");
          Rate(check, columns[7], r[7]);
        }
        // Runs on a row that has passed so far, because CheckPeriodOpen needs an existing customer
        // and a normalized date. From "2024-04-05 09:03:07" the first 10 characters give the day.
        if (customer && check.problems.empty()) {
          try {
            CheckPeriodOpen(c, *customer, r[1].substr(0, 10));
          } catch (const EBillingError& e) {
            // A refusal becomes a problem of this row, so the rows after it are still checked.
            check.Add(e.what());
          }
        }
        break;
      }
      case TTransferTable::ttPayments:
        Key(check, columns[0], r[0], false, &key);
        if (key && (PaymentExists(c, *key) || !keys.insert(*key).second)) {
          check.Add("入金ID " + std::to_string(*key) + " is there already");
        }
        Key(check, columns[1], r[1], true, &customer);
        if (customer && !CustomerExists(c, *customer)) {
          check.Add("取引先ID " + std::to_string(*customer) + " does not exist");
        }
        DayField(check, columns[2], r[2], true);
        MoneyField(check, columns[3], r[3], true);
        // An empty amount has already been reported as missing, so the zero test is skipped for
        // it.
        if (!r[3].empty() && platform::Currency::Parse(r[3]) == platform::Currency()) {
          check.Add("金額 is zero");
        }
        if (!IsPaymentMethod(r[4])) {
          check.Add("区分 '" + Utf8(r[4]) +
                    "' is not 振込, 現金, 手形, 相殺, その他 or 振込手数料");
        }
        Length(check, columns[5], r[5], 100);
        if (customer && check.problems.empty()) {
          try {
            CheckPeriodOpen(c, *customer, r[2]);
          } catch (const EBillingError& e) {
            check.Add(e.what());
          }
        }
        break;
    }
    if (!check.problems.empty()) {
      std::string reason;
      for (const auto& p : check.problems) reason += (reason.empty() ? "" : "; ") + p;
      result.refused.push_back({rec.line, reason});
    }
  }
  // One refused row stops the whole import before the transaction begins.
  if (!result.refused.empty()) return result;
  c.BeginTrans();
  // Declared outside the try block so that the handler can tell which row was being inserted.
  std::size_t n = 1;
  try {
    std::set<std::u16string> slipsWritten;
    for (; n < records.size(); ++n) {
      const auto& r = records[n].fields;
      // insert().second is true at the first row with a given number, so rows of slips 12, 12, 13
      // pass true, false, true.
      const bool newSlip = table == TTransferTable::ttSlips && slipsWritten.insert(r[0]).second;
      InsertTransferRow(c, table, r, newSlip);
    }
    // Runs before the commit, so an exception from it takes the same rollback path as a failed
    // insert.
    RestartTransferKeys(c);
    c.CommitTrans();
  } catch (const std::exception& e) {
    if (c.InTransaction()) c.RollbackTrans();
    // What the database refused after the checks passed (another writer meanwhile, say).
    result.refused.push_back({n < records.size() ? records[n].line : 0,
                              std::string("the database refused it: ") + e.what()});
    return result;
  }
  // Leaves out the header. For slips this counts file rows: two slips with three lines between
  // them give 3.
  result.rows = static_cast<int>(records.size() - 1);
  return result;
}

}  // namespace marquill::app
