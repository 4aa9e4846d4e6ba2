// TDbQuery: a read-only data set over an SQL text and its parameters.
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

// Runs an SQL text as a read-only data set. SetSQL parses the text once and keeps the result, and
// BuildSelect supplies the values for each run, from the master's current record where it has a
// field of that name and otherwise from params_. A change in the linked source reloads an open
// query, and both write methods refuse.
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
    // A parameter that was already there keeps its value when the new text uses the same name.
    for (const TParam& old : params_) {
      if (SameName(old.name, name)) p = old;
    }
    params.push_back(std::move(p));
  }
  params_ = std::move(params);
  // Kept: the query runs again at every move of its master.
  boundSql_ = std::move(parsed.sql);
  // Repeats stay in this list: ":a :b :a" makes two entries in params_ but three here, and
  // BuildSelect adds one value for each.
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

// The reference is good only until the next SetSQL, which replaces params_.
TParam& TDbQuery::ParamByName(std::u16string_view name) {
  for (TParam& p : params_) {
    if (SameName(p.name, name)) return p;
  }
  Fail("parameter " + Quoted(name) + " not found");
}

void TDbQuery::SetDataSource(TDataSource* dataSource) {
  dataSource_ = dataSource;
  AddDetailSource(dataSource, [this] {
    // A closed query ignores its master; the values are looked up when it is opened.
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
    // A master's field hides a parameter of the same name, even when the field is null.
    TField* f = (master != nullptr && master->Active()) ? master->FindField(name) : nullptr;
    s.params.push_back(f != nullptr ? f->Value() : ParamByName(name).value);
  }
  return s;
}

void TDbQuery::WriteRecord(std::vector<TVariant>&, const std::vector<bool>&,
                           const std::vector<TVariant>*, TWriteCheck) {
  Fail("cannot modify a read-only dataset");
}

void TDbQuery::DeleteRecord(const std::vector<TVariant>&, TWriteCheck) {
  Fail("cannot modify a read-only dataset");
}

}  // namespace marquill::platform
