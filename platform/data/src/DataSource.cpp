// TDataSource: the link between a data set and the controls that show it.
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

// Links one data set to a list of observers and passes on changes of data, position and state. The
// link runs both ways: dataSet_ points to the set, and the set's dataSources_ list points back, so
// SetDataSet and the destructor update both sides together. Subscribers get a token that
// Unsubscribe takes back.
TDataSource::TDataSource(TDbDataSet* dataSet) {
  SetDataSet(dataSet);
}

TDataSource::~TDataSource() {
  if (dataSet_ != nullptr) std::erase(dataSet_->dataSources_, this);
  dataSet_ = nullptr;
  // The list is emptied before the callbacks run, so an Unsubscribe from inside a detached
  // callback finds nothing to erase, and the copy keeps the entries alive for this loop.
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
    // Erasing alone is not enough: a Notify in progress walks its own copy of the list, and only
    // the cleared flag makes it pass over this observer.
    if (e->token == token) e->alive = false;
  }
  std::erase_if(entries_, [token](const auto& e) { return e->token == token; });
}

}  // namespace marquill::platform
