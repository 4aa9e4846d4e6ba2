// TDbTable: a data set over one table, with its master link, and the statements that
// write and delete its rows.
#include "marquill/data/DataSet.h"

#include <QSqlRecord>
#include <algorithm>
#include <limits>

#include "DataSetInternal.h"
#include "DbInternal.h"
#include "Filter.h"
#include "RowReader.h"
#include "marquill/data/SqlText.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

using namespace internal;

// Builds the SELECT, INSERT, UPDATE and DELETE statements for one table and can follow a master
// data set. BeforeOpen checks the names and works out orderFields_, on which BuildSelect and
// LinkFields then rely. When the master reports a change, the callback from SetMasterSource
// settles the pending record and reloads with the master's new values. Writes find their row by
// key, and if asked also by the values read earlier, and use RETURNING to see whether a row was
// hit; if none was, StillStored tells a changed record from a deleted one.
TDbTable::~TDbTable() {
  Close();
}

// The callback asks LinkSource() afresh instead of capturing masterSource, so it goes by the link
// in force when it runs. A closed table ignores the call, as BuildSelect reads the master's values
// anyway.
void TDbTable::SetMasterSource(TDataSource* masterSource) {
  AddDetailSource(masterSource, [this] {
    if (!Active()) return;
    TDbDataSet* master = LinkSource() != nullptr ? LinkSource()->DataSet() : nullptr;
    if (master == nullptr || !master->Active()) {
      // The master is closing (as when the connection closes): a pending
      // record goes the way the master's own does, unwritten. Writing it
      // here could fail where nobody can be told (a destructor).
      Cancel();
    } else {
      CheckBrowseMode();
    }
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

// Table and column names are pasted into the SQL, because placeholders can stand only for values;
// hence the test for plain identifiers.
void TDbTable::BeforeOpen() {
  if (!IsPlainIdentifier(tableName_)) Fail("bad table name " + Quoted(tableName_));
  for (TField* f : DataFields()) {
    if (!IsPlainIdentifier(f->FieldName())) Fail("bad field name " + Quoted(f->FieldName()));
  }
  orderFields_.clear();
  // Explicit index field names win over a named index.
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
  // The key ends the order, so that rows with equal index fields still have a fixed sequence:
  // index field Name and key Id give ORDER BY Name, Id. A key field already listed is not added
  // again.
  for (TField* k : KeyFields()) {
    bool listed = std::any_of(orderFields_.begin(), orderFields_.end(),
                              [k](const auto& n) { return SameName(n, k->FieldName()); });
    if (!listed) orderFields_.push_back(k->FieldName());
  }
  // Has to come after orderFields_ is filled, as LinkFields reads it when an index name is set.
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
  // Takes as many leading index fields as there are master fields: CustNo and OrderNo with one
  // master field give CustNo. With too few index fields the master's names are used.
  if (!pool.empty() && pool.size() >= masters.size()) {
    pool.resize(masters.size());
    return pool;
  }
  return masters;
}

// Gives nothing when the master is missing, closed or null in a link field: BuildSelect then makes
// no statement and InitNewRecord refuses the record.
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

// A table Orders linked by CustNo gives, for example, SELECT OrderNo, CustNo FROM Orders WHERE
// CustNo = ? ORDER BY OrderNo. LinkFields and MasterValues both yield one entry for each master
// field, so links[i] and params[i] belong together.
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
    // Marked as assigned so that WriteRecord puts the link field into the INSERT.
    assigned[f.Index()] = true;
  }
}

// Adds the key test and, unless wcKeyOnly is given, a test of each compared field against the
// value read. params and types grow in step with the placeholders. Compared fields need a key
// before them, since their parts start with AND; the callers check that there is one.
void TDbTable::AppendWhere(std::u16string& where, std::vector<TVariant>& params,
                           std::vector<TField*>& types, const std::vector<TVariant>& original,
                           const std::vector<TField*>& compared, TWriteCheck check,
                           const char* operation) const {
  for (TField* k : KeyFields()) {
    const TVariant& v = original[k->Index()];
    // "= ?" with a null matches no row, which would look like a deleted record.
    if (v.IsNull()) Fail(std::string(operation) + ": the record has no key value");
    where += (where.empty() ? u"" : u" AND ") + k->FieldName() + u" = ?";
    params.push_back(v);
    types.push_back(k);
  }
  if (check == TWriteCheck::wcKeyOnly) return;
  // Null-safe equality, so that a field read as null must still be null.
  std::u16string_view same = Connection()->Impl().dialect().NullSafeEquals();
  for (TField* f : compared) {
    if (f->InKey()) continue;
    where += u" AND " + f->FieldName();
    where += same;
    params.push_back(original[f->Index()]);
    types.push_back(f);
  }
}

// Looks by the key as originally read, so a record whose key was changed meanwhile counts as gone.
bool TDbTable::StillStored(const std::vector<TVariant>& original) {
  std::u16string where;
  std::vector<TVariant> params;
  std::vector<TField*> types;
  AppendWhere(where, params, types, original, {}, TWriteCheck::wcKeyOnly, "cannot check");
  std::vector<TField*> keys = KeyFields();
  return !RunStatement(
              Utf16ToUtf8(Name()) + ": cannot check the record",
              u"SELECT " + keys.front()->FieldName() + u" FROM " + tableName_ + u" WHERE " + where,
              params, types, {keys.front()})
              .empty();
}

namespace {

const char* const kChangedMessage =
    "this record was changed by another user since you opened it; reload it or overwrite "
    "their change";
const char* const kDeletedMessage =
    "cannot save the record: it no longer exists (another user may have deleted it)";

}  // namespace

// Inserts when original is null, else updates. If Name was read as 'Ann' in record 7 and is now
// 'Anna', the UPDATE sets 'Anna' where the key is 7 and Name is still 'Ann'. When another user has
// changed Name, no row comes back, StillStored finds key 7 and the conflict is ckChanged.
void TDbTable::WriteRecord(std::vector<TVariant>& values, const std::vector<bool>& assigned,
                           const std::vector<TVariant>* original, TWriteCheck check) {
  if (Connection() != nullptr) Connection()->CheckWritable(Utf16ToUtf8(Name()) + ": Post");
  std::vector<TField*> data = DataFields();
  std::u16string sql;
  std::vector<TVariant> params;
  std::vector<TField*> types;
  if (original == nullptr) {
    std::u16string cols, marks;
    for (TField* f : data) {
      // Unassigned fields are left to the column defaults and an ftAutoInc field to the engine's
      // numbering, even if it was assigned.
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
    if (KeyFields().empty()) Fail("cannot save changes: the table has no key field");
    std::u16string sets, where;
    std::vector<TField*> changed;
    for (TField* f : data) {
      if (!assigned[f->Index()]) continue;
      if (!sets.empty()) sets += u", ";
      sets += f->FieldName() + u" = ?";
      // The SET values go in before those of the WHERE, matching the order of the placeholders in
      // the finished text.
      params.push_back(values[f->Index()]);
      types.push_back(f);
      changed.push_back(f);
    }
    // With nothing assigned there is no SET list to write, and the record stays as it is.
    if (sets.empty()) return;
    // Only the fields this save changes must still hold what was read: a
    // change by another user to other fields of the record is kept.
    AppendWhere(where, params, types, *original, changed, check, "cannot save changes");
    sql = u"UPDATE " + tableName_ + u" SET " + sets + u" WHERE " + where;
  }
  sql += u" RETURNING " + ColumnList();
  auto rows =
      RunStatement(Utf16ToUtf8(Name()) + ": cannot save the record", sql, params, types, data);
  if (rows.empty()) {
    bool stored = original != nullptr && StillStored(*original);
    throw EDatabaseConflict(
        Utf16ToUtf8(Name()) + ": " + (stored ? kChangedMessage : kDeletedMessage), *this,
        EDatabaseConflict::TWrite::cwPost,
        stored ? EDatabaseConflict::TKind::ckChanged : EDatabaseConflict::TKind::ckDeleted);
  }
  // Told saved means stored: outside the program's transaction the engine
  // must have committed it by now.
  if (Connection() != nullptr) Connection()->CheckCommitted(Utf16ToUtf8(Name()) + ": Post");
  // Takes over what the engine stored, such as defaults and generated numbers. rows[0] follows the
  // order of data because ColumnList also walks DataFields(). Coming last, it leaves values
  // untouched when the save fails.
  for (std::size_t i = 0; i < data.size(); ++i) values[data[i]->Index()] = rows[0][i];
}

void TDbTable::DeleteRecord(const std::vector<TVariant>& values, TWriteCheck check) {
  if (Connection() != nullptr) Connection()->CheckWritable(Utf16ToUtf8(Name()) + ": Delete");
  std::vector<TField*> keys = KeyFields();
  if (keys.empty()) Fail("cannot delete: the table has no key field");
  std::u16string where;
  std::vector<TVariant> params;
  std::vector<TField*> types;
  // The whole record must be as read: what the user decided to delete.
  AppendWhere(where, params, types, values, DataFields(), check, "cannot delete");
  // One key column is enough to return, as only the presence of a row matters.
  auto rows = RunStatement(Utf16ToUtf8(Name()) + ": cannot delete the record",
                           u"DELETE FROM " + tableName_ + u" WHERE " + where + u" RETURNING " +
                               keys.front()->FieldName(),
                           params, types, {keys.front()});
  if (Connection() != nullptr) Connection()->CheckCommitted(Utf16ToUtf8(Name()) + ": Delete");
  // A record already deleted by another user is gone as asked.
  if (rows.empty() && StillStored(values)) {
    throw EDatabaseConflict(Utf16ToUtf8(Name()) + ": " + kChangedMessage, *this,
                            EDatabaseConflict::TWrite::cwDelete,
                            EDatabaseConflict::TKind::ckChanged);
  }
}

}  // namespace marquill::platform
