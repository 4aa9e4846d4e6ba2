// Datasets over the connection: tables and queries with persistent fields,
// an editing state, lookups, master/detail links, filters and parameters,
// and the data sources through which grids and navigators follow them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "marquill/data/DbConnection.h"
#include "marquill/data/Value.h"

namespace marquill::platform {

enum class TFieldType {
  ftAutoInc,     // database-generated integer key, read-only
  ftInteger,     // 32-bit integer
  ftLargeInt,    // 64-bit integer
  ftWideString,  // Unicode text of at most Size characters (0: no limit)
  ftDateTime,    // date and time to the second
  ftBCD,         // fixed-point decimal, Precision digits, Size (at most 4) places
  ftCurrency,    // money: four places
  ftFloat,       // double
};

enum class TFieldKind { fkData, fkLookup };

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDbDataSet;

// What an update or a delete requires of the stored record. Others may have
// the database open at the same time, so by default the fields a save
// changes (and, for a delete, every field) must still hold the values read;
// after the user has seen a conflict they may choose to write regardless.
enum class TWriteCheck { wcValuesRead, wcKeyOnly };

// An update or delete found the stored record no longer as it was read:
// another user changed or deleted it meanwhile. Nothing was written; a
// failed save leaves the dataset editing with every pending value, so the
// user can choose to reload (Cancel, then Refresh) or to write anyway
// (Post or Delete with wcKeyOnly).
class EDatabaseConflict : public EDatabaseError {
 public:
  enum class TKind { ckChanged, ckDeleted };
  enum class TWrite { cwPost, cwDelete };
  EDatabaseConflict(const std::string& message, TDbDataSet& dataSet, TWrite write, TKind kind)
      : EDatabaseError(message), dataSet_(&dataSet), write_(write), kind_(kind) {}
  TDbDataSet& DataSet() const { return *dataSet_; }
  TWrite Write() const { return write_; }
  TKind Kind() const { return kind_; }

 private:
  TDbDataSet* dataSet_;
  TWrite write_;
  TKind kind_;
};
class TDataSource;
class TFilterExpression;
class TField;

// What was wrong with a value for a field, or with a record's field at Post.
enum class TFieldProblem {
  fpInvalidInteger,  // not a whole number
  fpIntegerRange,    // a whole number too large for the field
  fpInvalidNumber,   // not a number
  fpNumberRange,     // a number too large for money
  fpDecimalPlaces,   // more decimal places than Limit()
  fpIntegerDigits,   // more digits before the decimal point than Limit()
  fpInvalidDate,     // not a date (or a day that does not exist)
  fpTooLong,         // a text of more than Limit() characters
  fpRequired,        // no value where one is needed
  fpNotPositive,     // zero or less where a count is needed
  fpUnknownItem,     // a value that names no row of the lookup data
};

// A value refused for a field. The message names the dataset and field in
// English, as every database error does; the parts let a window say it in
// the user's language, naming the field by its label.
class EFieldError : public EDatabaseError {
 public:
  EFieldError(const TField& field, TFieldProblem problem, std::u16string text,
              const std::string& problemText, int limit = 0);
  const std::u16string& DataSetName() const { return dataSetName_; }
  const std::u16string& FieldName() const { return fieldName_; }
  const std::u16string& DisplayLabel() const { return displayLabel_; }
  TFieldProblem Problem() const { return problem_; }
  // The text as typed (empty for a value that was not typed).
  const std::u16string& Text() const { return text_; }
  int Limit() const { return limit_; }
  // The field shows a name looked up by key (a value is chosen, not typed).
  bool IsLookup() const { return lookup_; }

 private:
  std::u16string dataSetName_, fieldName_, displayLabel_;
  TFieldProblem problem_;
  bool lookup_;
  std::u16string text_;
  int limit_;
};

class TField {
 public:
  TField(TDbDataSet& dataSet, std::u16string fieldName, TFieldType type, int size, int index);

  TDbDataSet& DataSet() const { return *dataSet_; }
  const std::u16string& FieldName() const { return fieldName_; }
  TFieldType DataType() const { return type_; }
  TFieldKind FieldKind() const { return kind_; }
  int Index() const { return index_; }  // position among the dataset's fields

  // Wide strings: the most characters; BCD: the decimal places.
  int Size() const { return size_; }
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  bool IsCurrency() const { return currency_ || type_ == TFieldType::ftCurrency; }
  void SetCurrency(bool currency) { currency_ = currency; }
  int DisplayWidth() const;
  void SetDisplayWidth(int width) { displayWidth_ = width; }
  const std::u16string& DisplayLabel() const {
    return displayLabel_.empty() ? fieldName_ : displayLabel_;
  }
  void SetDisplayLabel(std::u16string label) { displayLabel_ = std::move(label); }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  // Kept for the record: the database applies its own defaults to fields a
  // new record leaves unassigned.
  const std::u16string& DefaultExpression() const { return defaultExpression_; }
  void SetDefaultExpression(std::u16string expression) {
    defaultExpression_ = std::move(expression);
  }
  // A field that identifies the record when it is updated or deleted (the
  // auto-number field does so by itself).
  bool InKey() const { return inKey_ || type_ == TFieldType::ftAutoInc; }
  void SetInKey(bool inKey) { inKey_ = inKey; }

  // A lookup field shows `resultField` of the row of `lookupDataSet` whose
  // `lookupKeyField` equals this dataset's `keyField`.
  void SetLookup(TDbDataSet* lookupDataSet, std::u16string lookupKeyField,
                 std::u16string lookupResultField, std::u16string keyField);
  TDbDataSet* LookupDataSet() const { return lookupDataSet_; }
  const std::u16string& LookupKeyFields() const { return lookupKeyField_; }
  const std::u16string& LookupResultField() const { return lookupResultField_; }
  const std::u16string& KeyFields() const { return keyField_; }

  // The value of the current record (the pending values while editing).
  TVariant Value() const;
  bool IsNull() const;
  // The text form; null gives the empty text.
  std::u16string AsString() const;
  std::int64_t AsInteger() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;

  // Assigns to the current record, which must be in edit or insert state.
  // The value is checked and converted to the field's type first; a value
  // that does not fit raises EDatabaseError naming the field and leaves the
  // record as it was. A lookup field takes a result value and sets the key
  // field to the matching key.
  void SetValue(const TVariant& value);
  // Parses a text as the user typed it; the empty text gives null.
  void SetAsString(std::u16string_view text);
  void Clear() { SetValue(TVariant()); }

  // A row's value and text without moving the current record (for grids);
  // `row` is 0-based.
  TVariant ValueAt(int row) const;
  std::u16string TextAt(int row) const { return ValueAt(row).AsString(); }

  // Checks and converts a value for this field (what SetValue stores).
  TVariant Convert(const TVariant& value) const;
  TVariant ConvertText(std::u16string_view text) const;
  // ConvertText for a value to compare with (a filter's): integers are taken
  // at the 64 bits stored values are read at, so that a row another program
  // numbered past 2^31 can be found although it cannot be typed in.
  TVariant ConvertComparand(std::u16string_view text) const;

  // Raised after a value has been assigned to this field.
  std::function<void(TField&)> OnChange;

 private:
  friend class TDbDataSet;
  [[noreturn]] void Fail(const std::string& problem) const;
  // The integer of the trimmed text `t` (of `text`, for the message).
  std::int64_t ParseInteger(std::u16string_view t, std::u16string_view text) const;
  [[noreturn]] void Refuse(TFieldProblem problem, std::u16string_view text,
                           const std::string& problemText, int limit = 0) const;
  TVariant LookupValue(const std::vector<TVariant>& row) const;
  // A data field's value in the current record, in place; null past its end.
  const TVariant* StoredValue() const;

  TDbDataSet* dataSet_;
  std::u16string fieldName_;
  TFieldType type_;
  TFieldKind kind_ = TFieldKind::fkData;
  int size_;
  int precision_ = 0;
  int index_;
  bool readOnly_ = false;
  bool required_ = false;
  bool currency_ = false;
  bool visible_ = true;
  bool inKey_ = false;
  int displayWidth_ = 0;
  std::u16string displayLabel_;
  std::u16string defaultExpression_;
  TDbDataSet* lookupDataSet_ = nullptr;
  std::u16string lookupKeyField_, lookupResultField_, keyField_;
  // Lookup cache: key text to result, rebuilt when the lookup data changes.
  mutable std::unordered_map<std::u16string, TVariant> lookupCache_;
  mutable std::uint64_t lookupVersion_ = 0;
  mutable bool lookupCacheValid_ = false;
};

// Observers of a dataset through a data source. Every callback is optional.
struct TDataSourceObserver {
  // A single field of the current record changed (field set), or the whole
  // data changed: opened, closed, re-read, posted, cancelled, a record
  // inserted or deleted (field null).
  std::function<void(TField* field)> dataChanged;
  // The current record is about to change; may raise to prevent it.
  std::function<void()> beforeRecordMove;
  // The current record changed.
  std::function<void()> recordMoved;
  // The editing state or the active flag changed.
  std::function<void()> stateChanged;
  // The data source is going away or shows another dataset.
  std::function<void()> detached;
};

class TDataSource {
 public:
  explicit TDataSource(TDbDataSet* dataSet = nullptr);
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDbDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDbDataSet* dataSet);
  TDataSetState State() const;

  using Token = int;
  Token Subscribe(TDataSourceObserver observer);
  Token OnDataChange(std::function<void(TField*)> callback);
  Token OnRecordMove(std::function<void()> callback);
  Token OnStateChange(std::function<void()> callback);
  void Unsubscribe(Token token);

 private:
  friend class TDbDataSet;
  struct Entry {
    Token token;
    TDataSourceObserver observer;
    bool alive = true;
  };
  template <typename F>
  void Notify(F&& call);
  void DataSetGone();

  TDbDataSet* dataSet_ = nullptr;
  std::vector<std::shared_ptr<Entry>> entries_;
  Token nextToken_ = 1;
};

class TDbDataSet {
 public:
  explicit TDbDataSet(std::u16string name);
  virtual ~TDbDataSet();
  TDbDataSet(const TDbDataSet&) = delete;
  TDbDataSet& operator=(const TDbDataSet&) = delete;

  const std::u16string& Name() const { return name_; }
  TDbConnection* Connection() const { return connection_; }
  void SetConnection(TDbConnection* connection);

  // Persistent fields, declared before the dataset is opened. The dataset
  // owns them; the returned references stay valid for its life.
  TField& AddField(std::u16string fieldName, TFieldType type, int size = 0);
  TField& AddLookupField(std::u16string fieldName, TFieldType type, int size,
                         TDbDataSet* lookupDataSet, std::u16string lookupKeyField,
                         std::u16string lookupResultField, std::u16string keyField);
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int index) const;
  TField* FindField(std::u16string_view fieldName) const;
  // Raises EDatabaseError when there is no such field.
  TField& FieldByName(std::u16string_view fieldName) const;

  void Open();
  void Close();
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  TDataSetState State() const { return state_; }

  // Navigation. Moving first posts a modified record (or drops an untouched
  // one), and the details of this dataset do the same with theirs.
  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return rows_.empty(); }
  // Records in the dataset; a record being inserted counts.
  int RecordCount() const { return static_cast<int>(rows_.size()); }
  // The current record, 1-based; 0 when there is none.
  int RecNo() const { return current_ + 1; }
  void SetRecNo(int recNo);
  // Re-reads the data from the database and stays on the same record (by its
  // key) where it still exists.
  void Refresh();

  void Insert();  // a new record before the current one
  void Append();  // a new record at the end
  void Edit();
  // Writes the pending record. On failure the dataset stays in its editing
  // state with every pending value and the error names the problem; a record
  // changed or deleted by another user meanwhile is EDatabaseConflict.
  void Post(TWriteCheck check = TWriteCheck::wcValuesRead);
  // Drops the pending record. After a post of it met another user's change,
  // the data is read again: what the record showed before is out of date.
  void Cancel();
  // Deletes the current record; one changed by another user since it was
  // read is EDatabaseConflict and stays. One already deleted is gone.
  void Delete(TWriteCheck check = TWriteCheck::wcValuesRead);
  // Posts a modified pending record, drops an untouched one.
  void CheckBrowseMode();
  bool Modified() const { return modified_; }
  virtual bool CanModify() const { return true; }

  // A filter such as "伝票番号=12" (field, comparison, literal; joined with
  // and/or), applied to the rows read. The literal is converted to the
  // field's type; no SQL is built from it.
  void SetFilter(std::u16string filter);
  const std::u16string& Filter() const { return filter_; }
  void SetFiltered(bool filtered);
  bool Filtered() const { return filtered_; }

  // Sorts the rows read by a field list "a;b" (ascending, nulls first; a
  // name followed by " DESC" descending, nulls last), whatever order the
  // database gave them in.
  void SetSort(std::u16string fields);
  const std::u16string& Sort() const { return sort_; }

  // A new record has been inserted (in insert state): it may set default
  // values. They are written when the record is posted but do not count as a
  // change, so an otherwise untouched new record is still dropped on leaving.
  std::function<void(TDbDataSet&)> OnNewRecord;
  std::function<void(TDbDataSet&)> BeforePost;
  std::function<void(TDbDataSet&)> AfterPost;
  std::function<void(TDbDataSet&)> AfterScroll;

  // Raised on any change of the data read; lookups compare it.
  std::uint64_t DataVersion() const { return dataVersion_; }

 protected:
  // What to read: the SELECT text with "?" placeholders and its values.
  // Nothing means no rows (a detail whose master has no record).
  struct SelectStatement {
    std::u16string sql;
    std::vector<TVariant> params;
    bool mapByName = false;  // result columns found by field name
  };
  virtual std::optional<SelectStatement> BuildSelect() = 0;
  // Fills a new record's link fields (detail of a master); may raise
  // before anything has changed.
  virtual void InitNewRecord(std::vector<TVariant>& /*values*/, std::vector<bool>& /*assigned*/) {}
  // Writes a record; `values` receives what the database stored.
  // `original` is the record as read (null when inserting); `check` says
  // what of it the stored record must still hold.
  virtual void WriteRecord(std::vector<TVariant>& values, const std::vector<bool>& assigned,
                           const std::vector<TVariant>* original, TWriteCheck check) = 0;
  virtual void DeleteRecord(const std::vector<TVariant>& values, TWriteCheck check) = 0;
  virtual void BeforeOpen() {}
  virtual void AfterClose() {}

  [[noreturn]] void Fail(const std::string& problem) const;
  void CheckActive(const char* operation) const;
  // Re-reads the rows, keeping the current record by key where possible.
  void Reload(bool keepPosition);
  std::vector<TField*> KeyFields() const;
  std::vector<TField*> DataFields() const;
  // Follows another dataset: `masterChanged` runs whenever its current
  // record or its data changes (pending changes here are posted first).
  void AddDetailSource(TDataSource* masterSource, std::function<void()> masterChanged);
  void RemoveDetailSource();
  TDataSource* LinkSource() const { return masterSource_; }
  // Runs a statement of this dataset with positional values; returns the
  // rows it gave, decoded as `fields` (one per column).
  std::vector<std::vector<TVariant>> RunStatement(const std::string& context,
                                                  std::u16string_view sql,
                                                  const std::vector<TVariant>& values,
                                                  const std::vector<TField*>& valueTypes,
                                                  const std::vector<TField*>& fields);

  TDbEngine Engine() const;
  void NotifyDataChanged(TField* field);
  void NotifyRecordMoved();
  void NotifyStateChanged();
  void NotifyBeforeMove();

 private:
  friend class TField;
  friend class TDataSource;
  friend class TDbConnection;
  struct Statement;

  void SetValueOfField(TField& field, TVariant value);
  template <typename F>
  void NotifySources(F&& call);
  const std::vector<TVariant>& CurrentValues() const;
  // Makes `index` current with the end flags it has there.
  void MoveTo(int index, bool bof, bool eof);
  void SetState(TDataSetState state);
  void ReadRows(const SelectStatement& select);
  bool PassesFilter(const std::vector<TVariant>& row) const;
  void InsertAt(int index);
  void ApplyFilter(std::u16string filter, bool filtered);

  std::u16string name_;
  TDbConnection* connection_ = nullptr;
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<TDataSource*> dataSources_;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<std::vector<TVariant>> rows_;
  int current_ = -1;
  bool eof_ = true, bof_ = true;
  // The pending record while editing or inserting.
  std::vector<TVariant> buffer_;
  std::vector<bool> assigned_;
  bool modified_ = false;
  bool staleAfterCancel_ = false;  // a post met another user's change
  int insertReturn_ = -1;          // where Cancel of an insert goes back to
  std::u16string filter_;
  bool filtered_ = false;
  std::u16string sort_;
  std::unique_ptr<TFilterExpression> filterExpression_;
  std::unique_ptr<Statement> statement_;
  std::uint64_t dataVersion_ = 1;
  TDataSource* masterSource_ = nullptr;
  TDataSource::Token masterToken_ = 0;
};

class TDbTable : public TDbDataSet {
 public:
  explicit TDbTable(std::u16string name) : TDbDataSet(std::move(name)) {}
  ~TDbTable() override;

  const std::u16string& TableName() const { return tableName_; }
  void SetTableName(std::u16string tableName) { tableName_ = std::move(tableName); }
  // The order of the records: a named index of the table (its fields are
  // read from the database when the table opens), or a field list "a;b".
  void SetIndexName(std::u16string indexName) { indexName_ = std::move(indexName); }
  const std::u16string& IndexName() const { return indexName_; }
  void SetIndexFieldNames(std::u16string names) { indexFieldNames_ = std::move(names); }
  const std::u16string& IndexFieldNames() const { return indexFieldNames_; }
  // Master/detail: only the records whose link fields equal the master
  // fields of the master's current record; a new record gets those values.
  // The link fields are the first index fields, or the master fields' names.
  void SetMasterSource(TDataSource* masterSource);
  TDataSource* MasterSource() const { return LinkSource(); }
  void SetMasterFields(std::u16string masterFields) { masterFields_ = std::move(masterFields); }
  const std::u16string& MasterFields() const { return masterFields_; }

 protected:
  std::optional<SelectStatement> BuildSelect() override;
  void InitNewRecord(std::vector<TVariant>& values, std::vector<bool>& assigned) override;
  void WriteRecord(std::vector<TVariant>& values, const std::vector<bool>& assigned,
                   const std::vector<TVariant>* original, TWriteCheck check) override;
  void DeleteRecord(const std::vector<TVariant>& values, TWriteCheck check) override;
  void BeforeOpen() override;

 private:
  // " AND key = ?" for each key field and, with wcValuesRead, " AND field
  // IS ?" for each of `compared`, with their values from `original`.
  void AppendWhere(std::u16string& where, std::vector<TVariant>& params,
                   std::vector<TField*>& types, const std::vector<TVariant>& original,
                   const std::vector<TField*>& compared, TWriteCheck check,
                   const char* operation) const;
  // Whether the record with `original`'s key is still stored.
  bool StillStored(const std::vector<TVariant>& original);
  std::vector<std::u16string> LinkFields() const;
  // The master fields' values of the master's current record; nothing when
  // the master is closed, empty, or a value is null.
  std::optional<std::vector<TVariant>> MasterValues() const;
  std::u16string ColumnList() const;

  std::u16string tableName_, indexName_, indexFieldNames_, masterFields_;
  std::vector<std::u16string> orderFields_;
};

struct TParam {
  std::u16string name;
  TFieldType dataType = TFieldType::ftWideString;
  int size = 0;
  int precision = 0;
  int numericScale = 0;
  bool nullable = true;
  TVariant value;
};

class TDbQuery : public TDbDataSet {
 public:
  explicit TDbQuery(std::u16string name) : TDbDataSet(std::move(name)) {}
  ~TDbQuery() override;

  // The SQL text; its ":name" placeholders become the parameters (values of
  // parameters already there are kept).
  void SetSQL(std::u16string sql);
  void SetSQL(const std::vector<std::u16string>& lines);  // joined by line breaks
  const std::u16string& SQL() const { return sql_; }
  std::vector<TParam>& Parameters() { return params_; }
  TParam& ParamByName(std::u16string_view name);
  // Parameters named like a field of this source's dataset take that field's
  // value of the current record, and the query runs again when it moves.
  void SetDataSource(TDataSource* dataSource);
  TDataSource* DataSource() const { return dataSource_; }
  bool CanModify() const override { return false; }

 protected:
  std::optional<SelectStatement> BuildSelect() override;
  void WriteRecord(std::vector<TVariant>&, const std::vector<bool>&, const std::vector<TVariant>*,
                   TWriteCheck) override;
  void DeleteRecord(const std::vector<TVariant>&, TWriteCheck) override;

 private:
  std::u16string sql_;
  std::u16string boundSql_;                       // sql_ with "?" for each placeholder
  std::vector<std::u16string> placeholderNames_;  // one per "?"
  bool severalStatements_ = false;
  std::vector<TParam> params_;
  TDataSource* dataSource_ = nullptr;
};

}  // namespace marquill::platform
