// TField: a column of a data set, its conversions from text and values, and lookups.
#include "marquill/data/DataSet.h"

#include <QSqlRecord>
#include <algorithm>
#include <limits>

#include "DataSetInternal.h"
#include "DbInternal.h"
#include "Filter.h"
#include "RowReader.h"
#include "marquill/data/SqlText.h"
#include "marquill/data/TypedInput.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

using namespace internal;

// Keeps the parts of the refusal beside the message, so that a handler can word its own. The
// message starts with the place, as in "ORDERS.QTY: ". What limit means depends on the problem:
// characters for fpTooLong, decimal places for fpDecimalPlaces, digits before the point for
// fpIntegerDigits.
EFieldError::EFieldError(const TField& field, TFieldProblem problem, std::u16string text,
                         const std::string& problemText, int limit)
    : EDatabaseError(Utf16ToUtf8(field.DataSet().Name()) + "." + Utf16ToUtf8(field.FieldName()) +
                     ": " + problemText),
      dataSetName_(field.DataSet().Name()),
      fieldName_(field.FieldName()),
      displayLabel_(field.DisplayLabel()),
      problem_(problem),
      lookup_(field.FieldKind() == TFieldKind::fkLookup),
      text_(std::move(text)),
      limit_(limit) {}

// The index is the field's position in the value vector of a row, and the reading methods use it
// directly to find the value.
TField::TField(TDbDataSet& dataSet, std::u16string fieldName, TFieldType type, int size, int index)
    : dataSet_(&dataSet),
      fieldName_(std::move(fieldName)),
      type_(type),
      size_(size),
      index_(index) {
  // The database assigns these numbers, and TDbTable leaves such a field out of its INSERT.
  if (type_ == TFieldType::ftAutoInc) readOnly_ = true;
  if (type_ == TFieldType::ftBCD) {
    precision_ = 19;
    // For ftBCD the size is the number of decimal places. Money holds at most four, so a size
    // outside 1 to 4, zero included, becomes 4.
    if (size_ <= 0 || size_ > 4) size_ = 4;
  }
  if (type_ == TFieldType::ftCurrency) {
    precision_ = 19;
    size_ = 4;
  }
}

// A width set explicitly wins. Otherwise it follows from the type: 19 is the length of "yyyy/mm/dd
// hh:mm:ss", and the two added to the precision leave room for a sign and a decimal point.
int TField::DisplayWidth() const {
  if (displayWidth_ > 0) return displayWidth_;
  switch (type_) {
    case TFieldType::ftWideString:
      return size_ > 0 ? size_ : 20;
    case TFieldType::ftDateTime:
      return 19;
    case TFieldType::ftBCD:
    case TFieldType::ftCurrency:
      return precision_ + 2;
    default:
      return 10;
  }
}

// Turns the field into a lookup: keyField names a field of this data set whose value is searched
// in lookupKeyField of the other set, and lookupResultField supplies what is shown. Pairs cached
// for an earlier setting no longer apply, so the cache is dropped.
void TField::SetLookup(TDbDataSet* lookupDataSet, std::u16string lookupKeyField,
                       std::u16string lookupResultField, std::u16string keyField) {
  kind_ = TFieldKind::fkLookup;
  lookupDataSet_ = lookupDataSet;
  lookupKeyField_ = std::move(lookupKeyField);
  lookupResultField_ = std::move(lookupResultField);
  keyField_ = std::move(keyField);
  lookupCacheValid_ = false;
}

void TField::Fail(const std::string& problem) const {
  throw EDatabaseError(Utf16ToUtf8(dataSet_->Name()) + "." + Utf16ToUtf8(fieldName_) + ": " +
                       problem);
}

// Unlike Fail, which raises a general error with a message alone, this raises an EFieldError that
// also carries the kind of problem, the refused text and the limit.
void TField::Refuse(TFieldProblem problem, std::u16string_view text, const std::string& problemText,
                    int limit) const {
  throw EFieldError(*this, problem, std::u16string(text), problemText, limit);
}

// Points into the current row instead of copying, so the result must not be kept once the row can
// change. It is null when the row has no value at this position, which the callers treat like a
// null value.
const TVariant* TField::StoredValue() const {
  dataSet_->CheckActive("Value");
  const auto& row = dataSet_->CurrentValues();
  return static_cast<std::size_t>(index_) < row.size() ? &row[index_] : nullptr;
}

// A lookup field has no stored value of its own; its value is worked out from the key in the
// current row at each read.
TVariant TField::Value() const {
  if (kind_ == TFieldKind::fkLookup) {
    dataSet_->CheckActive("Value");
    return LookupValue(dataSet_->CurrentValues());
  }
  const TVariant* v = StoredValue();
  return v != nullptr ? *v : TVariant();
}

// The two reads below look at the stored value in place rather than copy it
// out first: reports ask every field of every row for its text.

bool TField::IsNull() const {
  if (kind_ == TFieldKind::fkLookup) return Value().IsNull();
  const TVariant* v = StoredValue();
  return v == nullptr || v->IsNull();
}

std::u16string TField::AsString() const {
  if (kind_ == TFieldKind::fkLookup) return Value().AsString();
  const TVariant* v = StoredValue();
  return v != nullptr ? v->AsString() : std::u16string();
}

// Reads a field of a given row without making that row current.
TVariant TField::ValueAt(int row) const {
  dataSet_->CheckActive("ValueAt");
  CheckListIndex(row, dataSet_->RecordCount());
  bool editing =
      dataSet_->State() == TDataSetState::dsEdit || dataSet_->State() == TDataSetState::dsInsert;
  // While the current row is being edited or inserted, its values are in the buffer, so reading
  // rows_ there would miss what has been entered but not yet saved.
  const auto& values =
      (editing && row == dataSet_->current_) ? dataSet_->buffer_ : dataSet_->rows_[row];
  if (kind_ == TFieldKind::fkLookup) return LookupValue(values);
  return values[index_];
}

// Takes the row as an argument so that Value and ValueAt can share it. The answer is null, not an
// error, when the key is null or unknown or the lookup set is closed.
TVariant TField::LookupValue(const std::vector<TVariant>& row) const {
  TField* key = dataSet_->FindField(keyField_);
  if (key == nullptr || lookupDataSet_ == nullptr || !lookupDataSet_->Active()) return TVariant();
  if (static_cast<std::size_t>(key->index_) >= row.size()) return TVariant();
  const TVariant& keyValue = row[key->index_];
  if (keyValue.IsNull()) return TVariant();
  // The pairs are gathered in one pass and reused for the following rows, until the lookup set's
  // data version shows that its data has changed.
  if (!lookupCacheValid_ || lookupVersion_ != lookupDataSet_->DataVersion()) {
    lookupCache_.clear();
    TField* lk = lookupDataSet_->FindField(lookupKeyField_);
    TField* lr = lookupDataSet_->FindField(lookupResultField_);
    if (lk == nullptr || lr == nullptr) {
      Fail("the lookup fields " + Quoted(lookupKeyField_) + " and " + Quoted(lookupResultField_) +
           " are not both in " + Utf16ToUtf8(lookupDataSet_->Name()));
    }
    for (const auto& r : lookupDataSet_->rows_) {
      const TVariant& k = r[lk->index_];
      // Keys are compared as text, so the two key fields may differ in type as long as their
      // values read the same. Rows with a null key are left out, as a null key finds nothing.
      if (!k.IsNull()) lookupCache_.emplace(k.AsString(), r[lr->index_]);
    }
    // The version is recorded after the pairs are complete, so a build that failed on a missing
    // field is tried again at the next read.
    lookupVersion_ = lookupDataSet_->DataVersion();
    lookupCacheValid_ = true;
  }
  auto it = lookupCache_.find(keyValue.AsString());
  return it == lookupCache_.end() ? TVariant() : it->second;
}

std::int64_t TField::AsInteger() const {
  TVariant v = Value();
  // A null reads as zero here and in the two methods below, so a caller that must tell it from a
  // stored zero has to ask IsNull.
  if (v.IsNull()) return 0;
  try {
    return v.AsInteger();
  } catch (const EConvertError& e) {
    // The conversion error does not say where it arose; raising it again through Fail puts the
    // data set and field name in front.
    Fail(e.what());
  }
}

Currency TField::AsCurrency() const {
  TVariant v = Value();
  if (v.IsNull()) return Currency();
  try {
    return v.AsCurrency();
  } catch (const EConvertError& e) {
    Fail(e.what());
  }
}

TDateTime TField::AsDateTime() const {
  TVariant v = Value();
  if (v.IsNull()) return 0;
  try {
    return v.AsDateTime();
  } catch (const EConvertError& e) {
    Fail(e.what());
  }
}

namespace {

// Strips ordinary spaces and the full-width space U+3000 of Japanese text, but not tabs. The
// result is a view into the caller's text and lives no longer than that text.
std::u16string_view TrimBlanks(std::u16string_view t) {
  while (!t.empty() && (t.front() == u' ' || t.front() == u'\u3000')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == u' ' || t.back() == u'\u3000')) t.remove_suffix(1);
  return t;
}

}  // namespace

// Reads a value to compare with rather than to store. Integer fields skip the 32-bit check of
// Convert, so 3000000000 can be compared with a field that could not hold it. Other types follow
// the rules of typed text.
TVariant TField::ConvertComparand(std::u16string_view text) const {
  if (type_ != TFieldType::ftInteger && type_ != TFieldType::ftAutoInc) return ConvertText(text);
  std::u16string_view t = TrimBlanks(text);
  if (t.empty()) return TVariant();
  return TVariant(ParseInteger(t, text));
}

// Expects t already trimmed; text is the original, kept for the messages. A sign counts only in
// first place with something after it, so "-5" passes while "-" and "5-" are refused. With the
// form checked first, a failed conversion is reported as a matter of range.
std::int64_t TField::ParseInteger(std::u16string_view t, std::u16string_view text) const {
  bool digits = !t.empty();
  for (std::size_t i = 0; i < t.size(); ++i) {
    bool sign = i == 0 && (t[i] == u'-' || t[i] == u'+') && t.size() > 1;
    if (!sign && (t[i] < u'0' || t[i] > u'9')) digits = false;
  }
  if (!digits) Fail(Quoted(text) + " is not a valid integer");
  try {
    return TVariant(t).AsInteger();
  } catch (const EConvertError&) {
    Fail(Quoted(text) + " is out of range for an integer");
  }
}

TVariant TField::ConvertText(std::u16string_view text) const {
  if (type_ == TFieldType::ftWideString) {
    // Empty text is stored as null, but blanks are kept in a text field. In the other types blanks
    // are trimmed first, so a text of blanks alone becomes null as well.
    if (text.empty()) return TVariant();
    return Convert(TVariant(text));
  }
  std::u16string_view t = TrimBlanks(text);
  if (t.empty()) return TVariant();
  // Numbers and dates are read as they are typed with a Japanese input
  // method too (full-width digits and signs, thousands separators, era
  // dates); what is stored is the plain value either way.
  switch (type_) {
    case TFieldType::ftAutoInc:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeInt: {
      auto plain = PlainNumberText(t);
      // A decimal point is refused even where the value would be whole, as in "12.0".
      if (!plain || plain->find(u'.') != std::u16string::npos) {
        Refuse(TFieldProblem::fpInvalidInteger, text, Quoted(text) + " is not a valid integer");
      }
      TVariant v(*plain);
      std::int64_t n;
      try {
        n = v.AsInteger();
      } catch (const EConvertError&) {
        Refuse(TFieldProblem::fpIntegerRange, text,
               Quoted(text) + " is out of range for an integer");
      }
      // The number goes through Convert as an integer, not as text, so it gets the range check of
      // the field's type without coming back here.
      return Convert(TVariant(n));
    }
    case TFieldType::ftBCD:
    case TFieldType::ftCurrency: {
      // This wording stands when the text is not a number at all; otherwise Parse can put its own
      // reason in its place.
      std::string reason = "is not a valid number";
      auto plain = PlainNumberText(t);
      auto c = plain ? Currency::Parse(*plain, &reason) : std::nullopt;
      if (!c) {
        TFieldProblem problem = TFieldProblem::fpInvalidNumber;
        int limit = 0;
        // The kind of problem is recognised from the words of the reason, so rewording the
        // messages of Currency::Parse would change what is reported here.
        if (reason.find("decimal places") != std::string::npos) {
          problem = TFieldProblem::fpDecimalPlaces;
          limit = size_;
        } else if (reason.find("out of range") != std::string::npos) {
          problem = TFieldProblem::fpNumberRange;
        }
        Refuse(problem, text, Quoted(text) + " " + reason, limit);
      }
      // Convert then applies the field's own limits: 1.234 is valid money, but is refused by a
      // field with two decimal places.
      return Convert(TVariant(*c));
    }
    case TFieldType::ftDateTime: {
      auto d = ParseTypedDate(t);
      if (!d) {
        Refuse(TFieldProblem::fpInvalidDate, text,
               Quoted(text) + " is not a valid date (use yyyy/mm/dd hh:mm:ss or R6.4.5)");
      }
      return TVariant::FromDateTime(*d);
    }
    case TFieldType::ftFloat: {
      auto plain = PlainNumberText(t);
      if (!plain)
        Refuse(TFieldProblem::fpInvalidNumber, text, Quoted(text) + " is not a valid number");
      std::string ascii = Utf16ToUtf8(*plain);
      std::size_t used = 0;
      double d = 0;
      try {
        d = std::stod(ascii, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      // stod stops at the first character it cannot use and reports how many it read. For "1.5x"
      // that would be 3 of 4, so comparing the lengths refuses trailing characters.
      if (used != ascii.size()) {
        Refuse(TFieldProblem::fpInvalidNumber, text, Quoted(text) + " is not a valid number");
      }
      return TVariant(d);
    }
    case TFieldType::ftWideString:
      break;
  }
  return TVariant(t);
}

// Makes a value fit the field or refuses it; a null passes unchanged. Text for a field of another
// type goes to ConvertText, which may call back with a typed value, so the two do not call each
// other endlessly.
TVariant TField::Convert(const TVariant& value) const {
  using K = TVariant::Kind;
  if (value.IsNull()) return value;
  if (value.kind() == K::kString && type_ != TFieldType::ftWideString) {
    return ConvertText(value.AsString());
  }
  try {
    switch (type_) {
      case TFieldType::ftAutoInc:
      case TFieldType::ftInteger:
      case TFieldType::ftLargeInt: {
        std::int64_t n;
        try {
          n = value.AsInteger();
        } catch (const EConvertError&) {
          Refuse(TFieldProblem::fpInvalidInteger, value.AsString(),
                 Quoted(value.AsString()) + " is not a valid integer");
        }
        // Integer and auto-increment fields are held to 32 bits, while ftLargeInt may use all 64.
        if (type_ != TFieldType::ftLargeInt && (n < std::numeric_limits<std::int32_t>::min() ||
                                                n > std::numeric_limits<std::int32_t>::max())) {
          Refuse(TFieldProblem::fpIntegerRange, value.AsString(),
                 Quoted(value.AsString()) + " is out of range for an integer");
        }
        return TVariant(n);
      }
      case TFieldType::ftWideString: {
        std::u16string s = value.AsString();
        std::size_t n = CodePoints(s);
        // The length is counted in code points, so a character that takes two UTF-16 units counts
        // once. A size of zero means no limit.
        if (size_ > 0 && n > static_cast<std::size_t>(size_)) {
          Refuse(TFieldProblem::fpTooLong, s,
                 "the text has " + std::to_string(n) + " characters; at most " +
                     std::to_string(size_) + " fit",
                 size_);
        }
        return TVariant(std::move(s));
      }
      case TFieldType::ftBCD:
      case TFieldType::ftCurrency: {
        // Dates and booleans are refused before the conversion, so that they cannot turn into
        // amounts.
        if (value.kind() == K::kDateTime || value.kind() == K::kBoolean) {
          Refuse(TFieldProblem::fpInvalidNumber, value.AsString(),
                 Quoted(value.AsString()) + " is not a valid number");
        }
        Currency c;
        try {
          c = value.AsCurrency();
        } catch (const EConvertError&) {
          Refuse(TFieldProblem::fpNumberRange, value.AsString(),
                 Quoted(value.AsString()) + " is out of range for money");
        }
        // Raw counts ten-thousandths, so unit is the smallest step the field can hold. With two
        // decimal places it is 100: 1.23 is 12300 and passes, while 1.2345 is 12345, leaves 45 and
        // is refused instead of rounded.
        std::int64_t unit = 1;
        for (int k = size_; k < 4; ++k) unit *= 10;
        if (c.Raw() % unit != 0) {
          Refuse(TFieldProblem::fpDecimalPlaces, value.AsString(),
                 Quoted(value.AsString()) + " has more than " + std::to_string(size_) +
                     " decimal places",
                 size_);
        }
        // With precision 10 and size 2, eight digits may stand before the point and the limit is
        // 10^12 in raw units: 99999999.99 passes and 100000000 does not. From 15 digits on the
        // check is skipped, because the limit would be 10^19 or more and overflow 64 bits.
        if (precision_ > 0 && precision_ - size_ < 15) {
          std::int64_t limit = 1;
          for (int k = 0; k < precision_ - size_ + 4; ++k) limit *= 10;
          if (c.Raw() >= limit || c.Raw() <= -limit) {
            Refuse(TFieldProblem::fpIntegerDigits, value.AsString(),
                   Quoted(value.AsString()) + " has more than " +
                       std::to_string(precision_ - size_) + " digits before the decimal point",
                   precision_ - size_);
          }
        }
        return TVariant(c);
      }
      case TFieldType::ftDateTime:
        // Text has already gone to ConvertText, so this refuses numbers and other kinds instead of
        // taking them for dates.
        if (value.kind() != K::kDateTime) {
          Refuse(TFieldProblem::fpInvalidDate, value.AsString(),
                 Quoted(value.AsString()) + " is not a valid date");
        }
        return TVariant::FromDateTime(TruncateToSeconds(value.AsDateTime()));
      case TFieldType::ftFloat:
        return TVariant(value.AsFloat());
    }
  } catch (const EConvertError& e) {
    Fail(e.what());
  }
  return value;
}

// Setting a lookup field works backwards: the shown value is searched in the lookup set, and the
// key of the row found is stored in the key field. The lookup field itself stores nothing.
void TField::SetValue(const TVariant& value) {
  if (kind_ == TFieldKind::fkLookup) {
    TField* key = dataSet_->FindField(keyField_);
    if (key == nullptr) Fail("the key field " + Quoted(keyField_) + " does not exist");
    // Clearing needs no search, so it works while the lookup set is closed.
    if (value.IsNull()) {
      key->SetValue(TVariant());
      return;
    }
    if (lookupDataSet_ == nullptr || !lookupDataSet_->Active()) {
      Fail("the lookup dataset is not open");
    }
    TField& lk = lookupDataSet_->FieldByName(lookupKeyField_);
    TField& lr = lookupDataSet_->FieldByName(lookupResultField_);
    std::u16string wanted = value.AsString();
    for (const auto& r : lookupDataSet_->rows_) {
      // The rows are searched directly, as the cache leads from key to result and not back. Where
      // several rows show the same text, the first one supplies the key.
      if (!r[lr.index_].IsNull() && r[lr.index_].AsString() == wanted) {
        key->SetValue(r[lk.index_]);
        return;
      }
    }
    Refuse(TFieldProblem::fpUnknownItem, wanted,
           Quoted(wanted) + " is not a " + Utf16ToUtf8(lookupResultField_) + " of " +
               Utf16ToUtf8(lookupDataSet_->Name()));
  }
  dataSet_->SetValueOfField(*this, Convert(value));
}

// Text for a lookup field is an item to be found, so it goes through SetValue and empty text
// clears the key. For other fields ConvertText has applied the type's checks before the value is
// handed to the data set.
void TField::SetAsString(std::u16string_view text) {
  if (kind_ == TFieldKind::fkLookup) {
    SetValue(text.empty() ? TVariant() : TVariant(text));
    return;
  }
  dataSet_->SetValueOfField(*this, ConvertText(text));
}

}  // namespace marquill::platform
