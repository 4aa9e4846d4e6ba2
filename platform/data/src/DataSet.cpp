#include "marquill/data/DataSet.h"

#include <QSqlRecord>
#include <algorithm>
#include <limits>

#include "marquill/platform/Text.h"
#include "DbInternal.h"
#include "Filter.h"
#include "RowReader.h"
#include "marquill/data/SqlText.h"

namespace marquill::platform {

namespace {

std::string Quoted(std::u16string_view text) {
  std::string quoted = "'";
  quoted += Utf16ToUtf8(text);
  quoted += "'";
  return quoted;
}

std::size_t CodePoints(std::u16string_view text) {
  std::size_t n = 0;
  for (char16_t c : text) {
    if (c < 0xDC00 || c > 0xDFFF) ++n;  // a low surrogate completes its pair
  }
  return n;
}

const std::vector<TVariant>& NoValues() {
  static const std::vector<TVariant> empty;
  return empty;
}

}  // namespace

// ---- TField ----------------------------------------------------------------

TField::TField(TDbDataSet& dataSet, std::u16string fieldName, TFieldType type, int size, int index)
    : dataSet_(&dataSet),
      fieldName_(std::move(fieldName)),
      type_(type),
      size_(size),
      index_(index) {
  if (type_ == TFieldType::ftAutoInc) readOnly_ = true;
  if (type_ == TFieldType::ftBCD) {
    precision_ = 19;
    if (size_ <= 0 || size_ > 4) size_ = 4;
  }
  if (type_ == TFieldType::ftCurrency) {
    precision_ = 19;
    size_ = 4;
  }
}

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

const TVariant* TField::StoredValue() const {
  dataSet_->CheckActive("Value");
  const auto& row = dataSet_->CurrentValues();
  return static_cast<std::size_t>(index_) < row.size() ? &row[index_] : nullptr;
}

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

TVariant TField::ValueAt(int row) const {
  dataSet_->CheckActive("ValueAt");
  CheckListIndex(row, dataSet_->RecordCount());
  bool editing =
      dataSet_->State() == TDataSetState::dsEdit || dataSet_->State() == TDataSetState::dsInsert;
  const auto& values =
      (editing && row == dataSet_->current_) ? dataSet_->buffer_ : dataSet_->rows_[row];
  if (kind_ == TFieldKind::fkLookup) return LookupValue(values);
  return values[index_];
}

TVariant TField::LookupValue(const std::vector<TVariant>& row) const {
  TField* key = dataSet_->FindField(keyField_);
  if (key == nullptr || lookupDataSet_ == nullptr || !lookupDataSet_->Active()) return TVariant();
  if (static_cast<std::size_t>(key->index_) >= row.size()) return TVariant();
  const TVariant& keyValue = row[key->index_];
  if (keyValue.IsNull()) return TVariant();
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
      if (!k.IsNull()) lookupCache_.emplace(k.AsString(), r[lr->index_]);
    }
    lookupVersion_ = lookupDataSet_->DataVersion();
    lookupCacheValid_ = true;
  }
  auto it = lookupCache_.find(keyValue.AsString());
  return it == lookupCache_.end() ? TVariant() : it->second;
}

std::int64_t TField::AsInteger() const {
  TVariant v = Value();
  if (v.IsNull()) return 0;
  try {
    return v.AsInteger();
  } catch (const EConvertError& e) {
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

TVariant TField::ConvertText(std::u16string_view text) const {
  if (type_ == TFieldType::ftWideString) {
    if (text.empty()) return TVariant();
    return Convert(TVariant(text));
  }
  std::u16string_view t = text;
  while (!t.empty() && (t.front() == u' ' || t.front() == u'\u3000')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == u' ' || t.back() == u'\u3000')) t.remove_suffix(1);
  if (t.empty()) return TVariant();
  switch (type_) {
    case TFieldType::ftAutoInc:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeInt: {
      bool digits = !t.empty();
      for (std::size_t i = 0; i < t.size(); ++i) {
        bool sign = i == 0 && (t[i] == u'-' || t[i] == u'+') && t.size() > 1;
        if (!sign && (t[i] < u'0' || t[i] > u'9')) digits = false;
      }
      if (!digits) Fail(Quoted(text) + " is not a valid integer");
      TVariant v(t);
      std::int64_t n;
      try {
        n = v.AsInteger();
      } catch (const EConvertError&) {
        Fail(Quoted(text) + " is out of range for an integer");
      }
      return Convert(TVariant(n));
    }
    case TFieldType::ftBCD:
    case TFieldType::ftCurrency: {
      std::string reason;
      auto c = Currency::Parse(t, &reason);
      if (!c) Fail(Quoted(text) + " " + reason);
      return Convert(TVariant(*c));
    }
    case TFieldType::ftDateTime: {
      auto d = ParseDateTimeText(t);
      if (!d) Fail(Quoted(text) + " is not a valid date (use yyyy/mm/dd hh:mm:ss)");
      return TVariant::FromDateTime(*d);
    }
    case TFieldType::ftFloat: {
      std::string ascii = Utf16ToUtf8(t);
      std::size_t used = 0;
      double d = 0;
      try {
        d = std::stod(ascii, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != ascii.size()) Fail(Quoted(text) + " is not a valid number");
      return TVariant(d);
    }
    case TFieldType::ftWideString:
      break;
  }
  return TVariant(t);
}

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
          Fail(Quoted(value.AsString()) + " is not a valid integer");
        }
        if (type_ != TFieldType::ftLargeInt && (n < std::numeric_limits<std::int32_t>::min() ||
                                                n > std::numeric_limits<std::int32_t>::max())) {
          Fail(Quoted(value.AsString()) + " is out of range for an integer");
        }
        return TVariant(n);
      }
      case TFieldType::ftWideString: {
        std::u16string s = value.AsString();
        std::size_t n = CodePoints(s);
        if (size_ > 0 && n > static_cast<std::size_t>(size_)) {
          Fail("the text has " + std::to_string(n) + " characters; at most " +
               std::to_string(size_) + " fit");
        }
        return TVariant(std::move(s));
      }
      case TFieldType::ftBCD:
      case TFieldType::ftCurrency: {
        if (value.kind() == K::kDateTime || value.kind() == K::kBoolean) {
          Fail(Quoted(value.AsString()) + " is not a valid number");
        }
        Currency c;
        try {
          c = value.AsCurrency();
        } catch (const EConvertError&) {
          Fail(Quoted(value.AsString()) + " is out of range for money");
        }
        std::int64_t unit = 1;
        for (int k = size_; k < 4; ++k) unit *= 10;
        if (c.Raw() % unit != 0) {
          Fail(Quoted(value.AsString()) + " has more than " + std::to_string(size_) +
               " decimal places");
        }
        if (precision_ > 0 && precision_ - size_ < 15) {
          std::int64_t limit = 1;
          for (int k = 0; k < precision_ - size_ + 4; ++k) limit *= 10;
          if (c.Raw() >= limit || c.Raw() <= -limit) {
            Fail(Quoted(value.AsString()) + " has more than " + std::to_string(precision_ - size_) +
                 " digits before the decimal point");
          }
        }
        return TVariant(c);
      }
      case TFieldType::ftDateTime:
        if (value.kind() != K::kDateTime) {
          Fail(Quoted(value.AsString()) + " is not a valid date");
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

void TField::SetValue(const TVariant& value) {
  if (kind_ == TFieldKind::fkLookup) {
    TField* key = dataSet_->FindField(keyField_);
    if (key == nullptr) Fail("the key field " + Quoted(keyField_) + " does not exist");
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
      if (!r[lr.index_].IsNull() && r[lr.index_].AsString() == wanted) {
        key->SetValue(r[lk.index_]);
        return;
      }
    }
    Fail(Quoted(wanted) + " is not a " + Utf16ToUtf8(lookupResultField_) + " of " +
         Utf16ToUtf8(lookupDataSet_->Name()));
  }
  dataSet_->SetValueOfField(*this, Convert(value));
}

void TField::SetAsString(std::u16string_view text) {
  if (kind_ == TFieldKind::fkLookup) {
    SetValue(text.empty() ? TVariant() : TVariant(text));
    return;
  }
  dataSet_->SetValueOfField(*this, ConvertText(text));
}

// ---- TDataSource -----------------------------------------------------------

TDataSource::TDataSource(TDbDataSet* dataSet) {
  SetDataSet(dataSet);
}

TDataSource::~TDataSource() {
  if (dataSet_ != nullptr) std::erase(dataSet_->dataSources_, this);
  dataSet_ = nullptr;
  auto entries = entries_;
  entries_.clear();
  for (auto& e : entries) {
    if (e->alive && e->observer.detached) e->observer.detached();
    e->alive = false;
  }
}

void TDataSource::SetDataSet(TDbDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_ != nullptr) std::erase(dataSet_->dataSources_, this);
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) dataSet_->dataSources_.push_back(this);
  Notify([](TDataSourceObserver& o) {
    if (o.stateChanged) o.stateChanged();
  });
  Notify([](TDataSourceObserver& o) {
    if (o.dataChanged) o.dataChanged(nullptr);
  });
}

void TDataSource::DataSetGone() {
  dataSet_ = nullptr;
  Notify([](TDataSourceObserver& o) {
    if (o.stateChanged) o.stateChanged();
  });
}

TDataSetState TDataSource::State() const {
  return dataSet_ != nullptr ? dataSet_->State() : TDataSetState::dsInactive;
}

TDataSource::Token TDataSource::Subscribe(TDataSourceObserver observer) {
  auto entry = std::make_shared<Entry>();
  entry->token = nextToken_++;
  entry->observer = std::move(observer);
  entries_.push_back(entry);
  return entry->token;
}

TDataSource::Token TDataSource::OnDataChange(std::function<void(TField*)> callback) {
  TDataSourceObserver o;
  o.dataChanged = std::move(callback);
  return Subscribe(std::move(o));
}

TDataSource::Token TDataSource::OnRecordMove(std::function<void()> callback) {
  TDataSourceObserver o;
  o.recordMoved = std::move(callback);
  return Subscribe(std::move(o));
}

TDataSource::Token TDataSource::OnStateChange(std::function<void()> callback) {
  TDataSourceObserver o;
  o.stateChanged = std::move(callback);
  return Subscribe(std::move(o));
}

void TDataSource::Unsubscribe(Token token) {
  for (auto& e : entries_) {
    if (e->token == token) e->alive = false;
  }
  std::erase_if(entries_, [token](const auto& e) { return e->token == token; });
}

template <typename F>
void TDataSource::Notify(F&& call) {
  if (entries_.empty()) return;
  // A copy: observers may subscribe or unsubscribe while being called.
  auto entries = entries_;
  for (auto& e : entries) {
    if (e->alive) call(e->observer);
  }
}

// ---- TDbDataSet --------------------------------------------------------------

struct TDbDataSet::Statement {
  std::unique_ptr<TRowReader> reader;
  std::u16string sql;
  std::vector<int> columns;  // per field: result column, -1 for none
  bool mapped = false;
};

TDbDataSet::TDbDataSet(std::u16string name) : name_(std::move(name)) {}

TDbDataSet::~TDbDataSet() {
  Close();
  RemoveDetailSource();
  auto sources = dataSources_;
  dataSources_.clear();
  for (TDataSource* s : sources) s->DataSetGone();
  if (connection_ != nullptr) connection_->Detach(this);
}

void TDbDataSet::SetConnection(TDbConnection* connection) {
  if (Active()) Fail("cannot change the connection of an open dataset");
  if (connection_ != nullptr) connection_->Detach(this);
  connection_ = connection;
  if (connection_ != nullptr) connection_->Attach(this);
}

TDbEngine TDbDataSet::Engine() const {
  if (connection_ == nullptr) Fail("no connection");
  return connection_->Engine();
}

void TDbDataSet::Fail(const std::string& problem) const {
  throw EDatabaseError(Utf16ToUtf8(name_) + ": " + problem);
}

void TDbDataSet::CheckActive(const char* operation) const {
  if (!Active()) {
    Fail(std::string(operation) + ": cannot perform this operation on a closed dataset");
  }
}

TField& TDbDataSet::AddField(std::u16string fieldName, TFieldType type, int size) {
  if (Active()) Fail("cannot add fields to an open dataset");
  if (FindField(fieldName) != nullptr) Fail("duplicate field name " + Quoted(fieldName));
  fields_.push_back(
      std::make_unique<TField>(*this, std::move(fieldName), type, size, FieldCount()));
  return *fields_.back();
}

TField& TDbDataSet::AddLookupField(std::u16string fieldName, TFieldType type, int size,
                                   TDbDataSet* lookupDataSet, std::u16string lookupKeyField,
                                   std::u16string lookupResultField, std::u16string keyField) {
  TField& f = AddField(std::move(fieldName), type, size);
  f.SetLookup(lookupDataSet, std::move(lookupKeyField), std::move(lookupResultField),
              std::move(keyField));
  return f;
}

TField& TDbDataSet::Fields(int index) const {
  CheckListIndex(index, FieldCount());
  return *fields_[index];
}

TField* TDbDataSet::FindField(std::u16string_view fieldName) const {
  for (const auto& f : fields_) {
    if (SameName(f->FieldName(), fieldName)) return f.get();
  }
  return nullptr;
}

TField& TDbDataSet::FieldByName(std::u16string_view fieldName) const {
  TField* f = FindField(fieldName);
  if (f == nullptr) Fail("field " + Quoted(fieldName) + " not found");
  return *f;
}

std::vector<TField*> TDbDataSet::DataFields() const {
  std::vector<TField*> out;
  for (const auto& f : fields_) {
    if (f->FieldKind() == TFieldKind::fkData) out.push_back(f.get());
  }
  return out;
}

std::vector<TField*> TDbDataSet::KeyFields() const {
  std::vector<TField*> out;
  for (TField* f : DataFields()) {
    if (f->InKey()) out.push_back(f);
  }
  return out;
}

const std::vector<TVariant>& TDbDataSet::CurrentValues() const {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return buffer_;
  if (current_ >= 0 && current_ < RecordCount()) return rows_[current_];
  return NoValues();
}

void TDbDataSet::Open() {
  if (Active()) return;
  if (connection_ == nullptr) Fail("Open: the dataset has no connection");
  if (!connection_->Connected()) Fail("Open: the connection is not open");
  if (fields_.empty()) Fail("Open: the dataset has no fields");
  try {
    BeforeOpen();
    state_ = TDataSetState::dsBrowse;
    Reload(false);
  } catch (...) {
    state_ = TDataSetState::dsInactive;
    rows_.clear();
    current_ = -1;
    statement_.reset();
    filterExpression_.reset();
    throw;
  }
  NotifyStateChanged();
  NotifyDataChanged(nullptr);
}

void TDbDataSet::Close() {
  if (!Active()) return;
  state_ = TDataSetState::dsInactive;
  rows_.clear();
  buffer_.clear();
  assigned_.clear();
  modified_ = false;
  current_ = -1;
  eof_ = bof_ = true;
  statement_.reset();
  filterExpression_.reset();
  ++dataVersion_;
  AfterClose();
  NotifyStateChanged();
  NotifyDataChanged(nullptr);
}

std::vector<std::vector<TVariant>> TDbDataSet::RunStatement(const std::string& context,
                                                            std::u16string_view sql,
                                                            const std::vector<TVariant>& values,
                                                            const std::vector<TField*>& valueTypes,
                                                            const std::vector<TField*>& fields) {
  TDbConnectionImpl& impl = connection_->Impl();
  QSqlQuery q(impl.db);
  q.setForwardOnly(true);
  q.setNumericalPrecisionPolicy(QSql::HighPrecision);
  std::vector<QVariant> encoded;
  encoded.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    encoded.push_back(impl.Encode(values[i], i < valueTypes.size() && valueTypes[i] != nullptr
                                                 ? std::optional(valueTypes[i]->DataType())
                                                 : std::nullopt));
  }
  impl.Prepare(q, context, ToQString(sql));
  impl.Execute(q, context, encoded);
  std::vector<std::vector<TVariant>> rows;
  if (!fields.empty()) {
    while (q.next()) {
      std::vector<TVariant> row(fields.size());
      for (std::size_t c = 0; c < fields.size(); ++c) {
        row[c] = impl.Decode(q.value(static_cast<int>(c)), *fields[c]);
      }
      rows.push_back(std::move(row));
    }
  }
  q.finish();
  return rows;
}

void TDbDataSet::ReadRows(const SelectStatement& select) {
  TDbConnectionImpl& impl = connection_->Impl();
  if (!statement_ || statement_->sql != select.sql) {
    auto st = std::make_unique<Statement>();
    st->reader = PrepareRowReader(impl, Utf16ToUtf8(name_), ToQString(select.sql));
    st->sql = select.sql;
    statement_ = std::move(st);
  }
  std::vector<QVariant> values;
  values.reserve(select.params.size());
  for (const TVariant& v : select.params) values.push_back(impl.Encode(v));
  TRowReader& reader = *statement_->reader;
  reader.Execute(values);
  if (!statement_->mapped) {
    const int count = reader.ColumnCount();
    std::vector<int> columns(fields_.size(), -1);
    int position = 0;
    for (TField* f : DataFields()) {
      if (select.mapByName) {
        for (int c = 0; c < count; ++c) {
          if (SameName(reader.ColumnName(c), f->FieldName())) {
            columns[f->Index()] = c;
            break;
          }
        }
      } else if (position < count) {
        columns[f->Index()] = position++;
      }
      if (columns[f->Index()] < 0) {
        reader.Finish();
        Fail("field " + Quoted(f->FieldName()) + " not found in the data read");
      }
    }
    statement_->columns = std::move(columns);
    statement_->mapped = true;
  }
  if (filtered_ && !filter_.empty() && !filterExpression_) {
    filterExpression_ = TFilterExpression::Parse(filter_, *this);
  }
  const auto& columns = statement_->columns;
  try {
    while (reader.Next()) {
      std::vector<TVariant> row(fields_.size());
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (columns[i] >= 0) row[i] = reader.Value(columns[i], *fields_[i]);
      }
      if (PassesFilter(row)) rows_.push_back(std::move(row));
    }
  } catch (...) {
    reader.Finish();
    throw;
  }
  // Ends the statement so that SQLite's read snapshot is released.
  reader.Finish();
  if (!sort_.empty()) {
    std::vector<int> keys;
    for (const auto& name : SplitFieldNames(sort_)) {
      TField& f = FieldByName(name);
      if (f.FieldKind() != TFieldKind::fkData) Fail("cannot sort by lookup field " + Quoted(name));
      keys.push_back(f.Index());
    }
    auto before = [&keys](const auto& a, const auto& b) {
      for (int k : keys) {
        if (a[k].IsNull() != b[k].IsNull()) return a[k].IsNull();
        auto c = TVariant::Compare(a[k], b[k]);
        if (c && *c != 0) return *c < 0;
      }
      return false;
    };
    // Rows mostly come in key order already; checking costs one pass.
    if (!std::is_sorted(rows_.begin(), rows_.end(), before)) {
      std::stable_sort(rows_.begin(), rows_.end(), before);
    }
  }
}

void TDbDataSet::SetSort(std::u16string fields) {
  if (fields == sort_) return;
  sort_ = std::move(fields);
  if (Active()) {
    CheckBrowseMode();
    NotifyBeforeMove();
    Reload(true);
    NotifyDataChanged(nullptr);
  }
}

bool TDbDataSet::PassesFilter(const std::vector<TVariant>& row) const {
  if (!filtered_ || !filterExpression_) return true;
  return filterExpression_->Matches(row);
}

void TDbDataSet::Reload(bool keepPosition) {
  std::vector<TVariant> oldKey;
  std::vector<TField*> keys = KeyFields();
  int oldIndex = current_;
  if (keepPosition && current_ >= 0 && current_ < RecordCount()) {
    for (TField* k : keys) oldKey.push_back(rows_[current_][k->Index()]);
  }
  std::vector<std::vector<TVariant>> previous;
  previous.swap(rows_);
  try {
    if (auto select = BuildSelect()) ReadRows(*select);
  } catch (...) {
    // Keep what was shown; nothing is lost by a failed re-read.
    rows_.swap(previous);
    throw;
  }
  ++dataVersion_;
  current_ = rows_.empty() ? -1 : 0;
  if (keepPosition && !rows_.empty()) {
    int found = -1;
    if (!oldKey.empty()) {
      for (int i = 0; i < RecordCount() && found < 0; ++i) {
        bool same = true;
        for (std::size_t k = 0; k < keys.size() && same; ++k) {
          same = rows_[i][keys[k]->Index()] == oldKey[k];
        }
        if (same) found = i;
      }
    }
    current_ = found >= 0 ? found : std::clamp(oldIndex, 0, RecordCount() - 1);
  }
  bof_ = current_ <= 0;
  eof_ = rows_.empty();
}

void TDbDataSet::Refresh() {
  CheckActive("Refresh");
  CheckBrowseMode();
  NotifyBeforeMove();
  Reload(true);
  NotifyDataChanged(nullptr);
}

void TDbDataSet::MoveTo(int index) {
  if (index == current_) return;
  NotifyBeforeMove();
  current_ = index;
  NotifyRecordMoved();
  if (AfterScroll) AfterScroll(*this);
}

void TDbDataSet::First() {
  CheckActive("First");
  CheckBrowseMode();
  MoveTo(rows_.empty() ? -1 : 0);
  bof_ = true;
  eof_ = rows_.empty();
}

void TDbDataSet::Next() {
  CheckActive("Next");
  CheckBrowseMode();
  if (current_ + 1 < RecordCount()) {
    MoveTo(current_ + 1);
    bof_ = eof_ = false;
  } else {
    eof_ = true;
  }
}

void TDbDataSet::Prior() {
  CheckActive("Prior");
  CheckBrowseMode();
  if (current_ > 0) {
    MoveTo(current_ - 1);
    bof_ = eof_ = false;
  } else {
    bof_ = true;
  }
}

void TDbDataSet::Last() {
  CheckActive("Last");
  CheckBrowseMode();
  MoveTo(RecordCount() - 1);
  eof_ = true;
  bof_ = rows_.empty();
}

void TDbDataSet::SetRecNo(int recNo) {
  CheckActive("SetRecNo");
  CheckListIndex(recNo - 1, RecordCount());
  CheckBrowseMode();
  // A post above may have re-read the rows.
  CheckListIndex(recNo - 1, RecordCount());
  MoveTo(recNo - 1);
  bof_ = eof_ = false;
}

void TDbDataSet::SetState(TDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  NotifyStateChanged();
}

void TDbDataSet::Insert() {
  CheckActive("Insert");
  CheckBrowseMode();
  InsertAt(std::max(current_, 0));
}

void TDbDataSet::Append() {
  CheckActive("Append");
  CheckBrowseMode();
  InsertAt(RecordCount());
}

void TDbDataSet::InsertAt(int index) {
  if (!CanModify()) Fail("cannot modify a read-only dataset");
  std::vector<TVariant> values(fields_.size());
  std::vector<bool> assigned(fields_.size(), false);
  InitNewRecord(values, assigned);
  NotifyBeforeMove();
  insertReturn_ = current_;
  index = std::clamp(index, 0, RecordCount());
  rows_.insert(rows_.begin() + index, values);
  current_ = index;
  buffer_ = std::move(values);
  assigned_ = std::move(assigned);
  modified_ = false;
  bof_ = eof_ = false;
  SetState(TDataSetState::dsInsert);
  NotifyDataChanged(nullptr);
  NotifyRecordMoved();
}

void TDbDataSet::Edit() {
  CheckActive("Edit");
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  if (!CanModify()) Fail("cannot modify a read-only dataset");
  if (rows_.empty()) {
    Append();
    return;
  }
  buffer_ = rows_[current_];
  assigned_.assign(fields_.size(), false);
  modified_ = false;
  SetState(TDataSetState::dsEdit);
}

void TDbDataSet::SetValueOfField(TField& field, TVariant value) {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
    field.Fail("the dataset is not in edit or insert mode");
  }
  if (field.ReadOnly()) field.Fail("the field is read-only");
  buffer_[field.Index()] = std::move(value);
  assigned_[field.Index()] = true;
  modified_ = true;
  NotifyDataChanged(&field);
  if (field.OnChange) field.OnChange(field);
}

void TDbDataSet::Post() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
    Fail("Post: the dataset is not in edit or insert mode");
  }
  if (BeforePost) BeforePost(*this);
  for (TField* f : DataFields()) {
    if (f->Required() && buffer_[f->Index()].IsNull() && !f->ReadOnly()) {
      f->Fail("a value is required");
    }
  }
  bool inserting = state_ == TDataSetState::dsInsert;
  if (inserting || modified_) {
    std::vector<TVariant> values = buffer_;
    WriteRecord(values, assigned_, inserting ? nullptr : &rows_[current_]);
    rows_[current_] = std::move(values);
  }
  buffer_.clear();
  assigned_.clear();
  modified_ = false;
  ++dataVersion_;
  SetState(TDataSetState::dsBrowse);
  NotifyDataChanged(nullptr);
  if (AfterPost) AfterPost(*this);
}

void TDbDataSet::Cancel() {
  if (state_ == TDataSetState::dsInsert) {
    rows_.erase(rows_.begin() + current_);
    current_ = rows_.empty() ? -1 : std::clamp(insertReturn_, 0, RecordCount() - 1);
    eof_ = bof_ = rows_.empty();
  } else if (state_ != TDataSetState::dsEdit) {
    return;
  }
  buffer_.clear();
  assigned_.clear();
  modified_ = false;
  SetState(TDataSetState::dsBrowse);
  NotifyDataChanged(nullptr);
  NotifyRecordMoved();
}

void TDbDataSet::CheckBrowseMode() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  if (modified_) {
    Post();
  } else {
    Cancel();
  }
}

void TDbDataSet::Delete() {
  CheckActive("Delete");
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (!CanModify()) Fail("cannot modify a read-only dataset");
  if (rows_.empty()) Fail("Delete: cannot perform this operation on an empty dataset");
  if (state_ == TDataSetState::dsEdit) Cancel();
  NotifyBeforeMove();
  DeleteRecord(rows_[current_]);
  rows_.erase(rows_.begin() + current_);
  ++dataVersion_;
  current_ = rows_.empty() ? -1 : std::min(current_, RecordCount() - 1);
  eof_ = rows_.empty() || current_ == RecordCount() - 1;
  bof_ = current_ <= 0;
  NotifyDataChanged(nullptr);
  NotifyRecordMoved();
}

void TDbDataSet::SetFilter(std::u16string filter) {
  if (filter == filter_) return;
  if (Active() && filtered_) {
    ApplyFilter(std::move(filter), true);
  } else {
    filter_ = std::move(filter);
    filterExpression_.reset();
  }
}

void TDbDataSet::SetFiltered(bool filtered) {
  if (filtered == filtered_) return;
  if (Active()) {
    ApplyFilter(filter_, filtered);
  } else {
    filtered_ = filtered;
    filterExpression_.reset();
  }
}

void TDbDataSet::ApplyFilter(std::u16string filter, bool filtered) {
  CheckBrowseMode();
  NotifyBeforeMove();
  std::u16string oldFilter = filter_;
  bool oldFiltered = filtered_;
  auto oldExpression = std::move(filterExpression_);
  filter_ = std::move(filter);
  filtered_ = filtered;
  try {
    Reload(false);
  } catch (...) {
    // A filter that cannot be applied changes nothing.
    filter_ = std::move(oldFilter);
    filtered_ = oldFiltered;
    filterExpression_ = std::move(oldExpression);
    throw;
  }
  NotifyDataChanged(nullptr);
  NotifyRecordMoved();
}

void TDbDataSet::AddDetailSource(TDataSource* masterSource, std::function<void()> masterChanged) {
  RemoveDetailSource();
  if (masterSource == nullptr) return;
  masterSource_ = masterSource;
  TDataSourceObserver o;
  o.beforeRecordMove = [this] { CheckBrowseMode(); };
  o.recordMoved = masterChanged;
  o.dataChanged = [masterChanged](TField* field) {
    if (field == nullptr) masterChanged();
  };
  o.detached = [this] {
    masterSource_ = nullptr;
    masterToken_ = 0;
  };
  masterToken_ = masterSource->Subscribe(std::move(o));
}

void TDbDataSet::RemoveDetailSource() {
  if (masterSource_ != nullptr) masterSource_->Unsubscribe(masterToken_);
  masterSource_ = nullptr;
  masterToken_ = 0;
}

template <typename F>
void TDbDataSet::NotifySources(F&& call) {
  // Over a copy: a callback may add or remove sources. The common case of a
  // single source needs no list for that (it moves on every record).
  if (dataSources_.size() == 1) {
    dataSources_.front()->Notify(call);
    return;
  }
  auto sources = dataSources_;
  for (TDataSource* s : sources) s->Notify(call);
}

void TDbDataSet::NotifyDataChanged(TField* field) {
  NotifySources([field](TDataSourceObserver& o) {
    if (o.dataChanged) o.dataChanged(field);
  });
}

void TDbDataSet::NotifyRecordMoved() {
  NotifySources([](TDataSourceObserver& o) {
    if (o.recordMoved) o.recordMoved();
  });
}

void TDbDataSet::NotifyStateChanged() {
  NotifySources([](TDataSourceObserver& o) {
    if (o.stateChanged) o.stateChanged();
  });
}

void TDbDataSet::NotifyBeforeMove() {
  NotifySources([](TDataSourceObserver& o) {
    if (o.beforeRecordMove) o.beforeRecordMove();
  });
}

// ---- TDbTable ----------------------------------------------------------------

TDbTable::~TDbTable() {
  Close();
}

void TDbTable::SetMasterSource(TDataSource* masterSource) {
  AddDetailSource(masterSource, [this] {
    if (!Active()) return;
    CheckBrowseMode();
    Reload(false);
    NotifyDataChanged(nullptr);
    NotifyRecordMoved();
  });
}

std::u16string TDbTable::ColumnList() const {
  std::u16string cols;
  for (TField* f : DataFields()) {
    if (!cols.empty()) cols += u", ";
    cols += f->FieldName();
  }
  return cols;
}

void TDbTable::BeforeOpen() {
  if (!IsPlainIdentifier(tableName_)) Fail("bad table name " + Quoted(tableName_));
  for (TField* f : DataFields()) {
    if (!IsPlainIdentifier(f->FieldName())) Fail("bad field name " + Quoted(f->FieldName()));
  }
  orderFields_.clear();
  if (!indexFieldNames_.empty()) {
    orderFields_ = SplitFieldNames(indexFieldNames_);
  } else if (!indexName_.empty()) {
    orderFields_ = Connection()->IndexFields(tableName_, indexName_);
    if (orderFields_.empty()) {
      Fail("the index " + Quoted(indexName_) + " of " + Quoted(tableName_) + " does not exist");
    }
  }
  for (const auto& name : orderFields_) {
    TField& f = FieldByName(name);
    if (f.FieldKind() != TFieldKind::fkData) Fail("cannot order by lookup field " + Quoted(name));
  }
  for (TField* k : KeyFields()) {
    bool listed = std::any_of(orderFields_.begin(), orderFields_.end(),
                              [k](const auto& n) { return SameName(n, k->FieldName()); });
    if (!listed) orderFields_.push_back(k->FieldName());
  }
  if (LinkSource() != nullptr) {
    auto links = LinkFields();
    if (links.empty()) Fail("master fields are not set");
    for (const auto& l : links) FieldByName(l);
  }
}

std::vector<std::u16string> TDbTable::LinkFields() const {
  // The detail's side of the link: the leading index fields, else fields
  // named like the master fields.
  auto masters = SplitFieldNames(masterFields_);
  std::vector<std::u16string> pool;
  if (!indexFieldNames_.empty()) {
    pool = SplitFieldNames(indexFieldNames_);
  } else if (!indexName_.empty()) {
    pool = orderFields_;
  }
  if (!pool.empty() && pool.size() >= masters.size()) {
    pool.resize(masters.size());
    return pool;
  }
  return masters;
}

std::optional<std::vector<TVariant>> TDbTable::MasterValues() const {
  TDataSource* source = LinkSource();
  if (source == nullptr || source->DataSet() == nullptr || !source->DataSet()->Active()) {
    return std::nullopt;
  }
  std::vector<TVariant> values;
  for (const auto& name : SplitFieldNames(masterFields_)) {
    TVariant v = source->DataSet()->FieldByName(name).Value();
    if (v.IsNull()) return std::nullopt;
    values.push_back(std::move(v));
  }
  return values;
}

std::optional<TDbDataSet::SelectStatement> TDbTable::BuildSelect() {
  SelectStatement s;
  s.sql = u"SELECT " + ColumnList() + u" FROM " + tableName_;
  if (LinkSource() != nullptr) {
    auto values = MasterValues();
    if (!values) return std::nullopt;
    auto links = LinkFields();
    for (std::size_t i = 0; i < links.size(); ++i) {
      s.sql += (i == 0 ? u" WHERE " : u" AND ") + links[i] + u" = ?";
    }
    s.params = std::move(*values);
  }
  for (std::size_t i = 0; i < orderFields_.size(); ++i) {
    s.sql += (i == 0 ? u" ORDER BY " : u", ") + orderFields_[i];
  }
  return s;
}

void TDbTable::InitNewRecord(std::vector<TVariant>& values, std::vector<bool>& assigned) {
  if (LinkSource() == nullptr) return;
  auto master = MasterValues();
  if (!master) {
    Fail("a new record needs the master's " + Utf16ToUtf8(masterFields_) +
         "; the master has no saved current record (post it first)");
  }
  auto links = LinkFields();
  for (std::size_t i = 0; i < links.size(); ++i) {
    TField& f = FieldByName(links[i]);
    values[f.Index()] = f.Convert((*master)[i]);
    assigned[f.Index()] = true;
  }
}

void TDbTable::WriteRecord(std::vector<TVariant>& values, const std::vector<bool>& assigned,
                           const std::vector<TVariant>* original) {
  if (Connection() != nullptr) Connection()->CheckWritable(Utf16ToUtf8(Name()) + ": Post");
  std::vector<TField*> data = DataFields();
  std::u16string sql;
  std::vector<TVariant> params;
  std::vector<TField*> types;
  if (original == nullptr) {
    std::u16string cols, marks;
    for (TField* f : data) {
      if (!assigned[f->Index()] || f->DataType() == TFieldType::ftAutoInc) continue;
      if (!cols.empty()) {
        cols += u", ";
        marks += u", ";
      }
      cols += f->FieldName();
      marks += u"?";
      params.push_back(values[f->Index()]);
      types.push_back(f);
    }
    sql = u"INSERT INTO " + tableName_ +
          (cols.empty() ? u" DEFAULT VALUES" : u" (" + cols + u") VALUES (" + marks + u")");
  } else {
    std::vector<TField*> keys = KeyFields();
    if (keys.empty()) Fail("cannot save changes: the table has no key field");
    std::u16string sets, where;
    for (TField* f : data) {
      if (!assigned[f->Index()]) continue;
      if (!sets.empty()) sets += u", ";
      sets += f->FieldName() + u" = ?";
      params.push_back(values[f->Index()]);
      types.push_back(f);
    }
    if (sets.empty()) return;
    for (TField* k : keys) {
      const TVariant& v = (*original)[k->Index()];
      if (v.IsNull()) Fail("cannot save changes: the record has no key value");
      where += (where.empty() ? u"" : u" AND ") + k->FieldName() + u" = ?";
      params.push_back(v);
      types.push_back(k);
    }
    sql = u"UPDATE " + tableName_ + u" SET " + sets + u" WHERE " + where;
  }
  sql += u" RETURNING " + ColumnList();
  auto rows =
      RunStatement(Utf16ToUtf8(Name()) + ": cannot save the record", sql, params, types, data);
  if (rows.empty()) {
    Fail("cannot save the record: it no longer exists (another user may have deleted it)");
  }
  for (std::size_t i = 0; i < data.size(); ++i) values[data[i]->Index()] = rows[0][i];
}

void TDbTable::DeleteRecord(const std::vector<TVariant>& values) {
  if (Connection() != nullptr) Connection()->CheckWritable(Utf16ToUtf8(Name()) + ": Delete");
  std::vector<TField*> keys = KeyFields();
  if (keys.empty()) Fail("cannot delete: the table has no key field");
  std::u16string where;
  std::vector<TVariant> params;
  for (TField* k : keys) {
    if (values[k->Index()].IsNull()) Fail("cannot delete: the record has no key value");
    where += (where.empty() ? u"" : u" AND ") + k->FieldName() + u" = ?";
    params.push_back(values[k->Index()]);
  }
  RunStatement(Utf16ToUtf8(Name()) + ": cannot delete the record",
               u"DELETE FROM " + tableName_ + u" WHERE " + where, params, keys, {});
}

// ---- TDbQuery ----------------------------------------------------------------

TDbQuery::~TDbQuery() {
  Close();
}

void TDbQuery::SetSQL(std::u16string sql) {
  if (Active()) Close();
  sql_ = std::move(sql);
  TParsedSql parsed = ParseSqlParameters(sql_);
  std::vector<TParam> params;
  for (const auto& name : parsed.names) {
    if (name.empty()) continue;
    bool seen = std::any_of(params.begin(), params.end(),
                            [&](const TParam& p) { return SameName(p.name, name); });
    if (seen) continue;
    TParam p;
    p.name = name;
    for (const TParam& old : params_) {
      if (SameName(old.name, name)) p = old;
    }
    params.push_back(std::move(p));
  }
  params_ = std::move(params);
  // Kept: the query runs again at every move of its master.
  boundSql_ = std::move(parsed.sql);
  placeholderNames_ = std::move(parsed.names);
  severalStatements_ = parsed.severalStatements;
}

void TDbQuery::SetSQL(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u"\n";
    text += lines[i];
  }
  SetSQL(std::move(text));
}

TParam& TDbQuery::ParamByName(std::u16string_view name) {
  for (TParam& p : params_) {
    if (SameName(p.name, name)) return p;
  }
  Fail("parameter " + Quoted(name) + " not found");
}

void TDbQuery::SetDataSource(TDataSource* dataSource) {
  dataSource_ = dataSource;
  AddDetailSource(dataSource, [this] {
    if (!Active()) return;
    Reload(false);
    NotifyDataChanged(nullptr);
    NotifyRecordMoved();
  });
}

std::optional<TDbDataSet::SelectStatement> TDbQuery::BuildSelect() {
  // A query only reads; a second statement (which one engine would run
  // along) is refused on both.
  if (severalStatements_) Fail("the SQL text holds more than one statement");
  SelectStatement s;
  s.sql = boundSql_;
  s.mapByName = true;
  TDataSource* source = LinkSource();
  TDbDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  for (const auto& name : placeholderNames_) {
    if (name.empty()) Fail("the SQL text has an unnamed placeholder '?'; name it ':name'");
    TField* f = (master != nullptr && master->Active()) ? master->FindField(name) : nullptr;
    s.params.push_back(f != nullptr ? f->Value() : ParamByName(name).value);
  }
  return s;
}

void TDbQuery::WriteRecord(std::vector<TVariant>&, const std::vector<bool>&,
                           const std::vector<TVariant>*) {
  Fail("cannot modify a read-only dataset");
}

void TDbQuery::DeleteRecord(const std::vector<TVariant>&) {
  Fail("cannot modify a read-only dataset");
}

}  // namespace marquill::platform
