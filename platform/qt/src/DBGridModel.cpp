// Data-bound controls on Qt Widgets: the grid's table model over a data set and its cell delegate.
#include "marquill/qt/DBControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <numeric>

#include "marquill/data/QtText.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"

namespace marquill::app {

using platform::TDataSetState;
using platform::TFieldKind;
using platform::TFieldType;
using platform::TVariant;

namespace {

bool IsNumeric(TFieldType type) {
  switch (type) {
    case TFieldType::ftAutoInc:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeInt:
    case TFieldType::ftBCD:
    case TFieldType::ftCurrency:
    case TFieldType::ftFloat:
      return true;
    default:
      return false;
  }
}

// A money amount as it is read: the whole part in groups of three
// ("1234567.5" -> "1,234,567.5"). Anything that is not a plain decimal
// number is left as it is.
QString GroupThousands(const QString& text) {
  qsizetype start = text.startsWith(u'-') ? 1 : 0;
  qsizetype point = text.indexOf(u'.');
  qsizetype end = point < 0 ? text.size() : point;
  if (end - start <= 3) return text;
  for (qsizetype i = start; i < text.size(); ++i) {
    if (i != point && !text[i].isDigit()) return text;
  }
  QString out = text.left(start);
  for (qsizetype i = start; i < end; ++i) {
    if (i > start && (end - i) % 3 == 0) out += u',';
    out += text[i];
  }
  out += text.mid(end);
  return out;
}

}  // namespace

// ---- TDataSetModel ---------------------------------------------------------

TDataSetModel::TDataSetModel(QObject* parent, std::vector<TColumn> columns)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

TDataSetModel::~TDataSetModel() {
  Detach();
}

void TDataSetModel::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  Detach();
  source_ = source;
  Attach();
  DataChanged(nullptr);
}

void TDataSetModel::Attach() {
  if (source_ == nullptr) return;
  platform::TDataSourceObserver o;
  o.dataChanged = [this](TField* field) {
    DataChanged(field);
    // A re-read or a post may have put the current record elsewhere (a new
    // slip goes to its place in the list): the view goes along.
    if (field == nullptr && OnCurrentMoved) OnCurrentMoved();
  };
  o.recordMoved = [this] {
    int n = ActualRows();
    if (n != rows_) {
      DataChanged(nullptr);
    } else if (rows_ > 0) {
      emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
    }
    if (OnCurrentMoved) OnCurrentMoved();
  };
  o.stateChanged = [this] {
    // The indicator and the editable flags follow the state.
    DataChanged(nullptr);
  };
  o.detached = [this] {
    token_ = 0;
    source_ = nullptr;
    DataChanged(nullptr);
  };
  token_ = source_->Subscribe(std::move(o));
}

void TDataSetModel::Detach() {
  if (source_ != nullptr && token_ != 0) source_->Unsubscribe(token_);
  token_ = 0;
}

int TDataSetModel::ActualRows() const {
  TDbDataSet* d = DataSet();
  return d != nullptr && d->Active() ? d->RecordCount() : 0;
}

void TDataSetModel::DataChanged(TField* field) {
  int n = ActualRows();
  if (field != nullptr && n == rows_) {
    int row = CurrentRow();
    if (row >= 0 && row < rows_) {
      emit dataChanged(index(row, 0), index(row, columnCount() - 1));
      emit headerDataChanged(Qt::Vertical, row, row);
    }
    return;
  }
  // Rows are added or removed at the end only as far as the view is
  // concerned; every cell is then repainted from the dataset.
  if (n > rows_) {
    beginInsertRows({}, rows_, n - 1);
    rows_ = n;
    endInsertRows();
  } else if (n < rows_) {
    beginRemoveRows({}, n, rows_ - 1);
    rows_ = n;
    endRemoveRows();
  }
  if (rows_ > 0) {
    emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
  }
}

TField* TDataSetModel::FieldOf(int column) const {
  TDbDataSet* d = DataSet();
  if (d == nullptr || column < 0 || column >= static_cast<int>(columns_.size())) return nullptr;
  return d->FindField(columns_[column].fieldName);
}

int TDataSetModel::CurrentRow() const {
  TDbDataSet* d = DataSet();
  if (d == nullptr || !d->Active()) return -1;
  return d->RecNo() - 1;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= ActualRows()) return {};
  TField* f = FieldOf(index.column());
  if (f == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      try {
        QString text = Q(f->TextAt(index.row()));
        // Money reads with its thousands grouped; it is edited as typed.
        if (role == Qt::DisplayRole && f->IsCurrency()) return GroupThousands(text);
        return text;
      } catch (const std::exception&) {
        return {};
      }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter |
                                 (IsNumeric(f->DataType()) && f->FieldKind() != TFieldKind::fkLookup
                                      ? Qt::AlignRight
                                      : Qt::AlignLeft));
    default:
      return {};
  }
}

QString TDataSetModel::Title(int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return {};
  const TColumn& c = columns_[column];
  if (!c.title.empty()) return Q(c.title);
  // A looked-up name reads as what it is (取引先), not as the field behind it (取引先LU).
  TField* f = FieldOf(column);
  return Q(f != nullptr && !f->DisplayLabel().empty() ? f->DisplayLabel() : c.fieldName);
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return Title(section);
  // The indicator column: the current record, and how it is being edited.
  if (section != CurrentRow()) return QString();
  TDbDataSet* d = DataSet();
  if (d->State() == TDataSetState::dsInsert) return QStringLiteral("*");
  // Edited and not yet stored: marked so until it is written or dropped.
  if (d->State() == TDataSetState::dsEdit)
    return d->Modified() ? QStringLiteral("✎") : QStringLiteral("I");
  return QStringLiteral("▶");
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  TField* field = FieldOf(index.column());
  TDbDataSet* d = DataSet();
  if (field != nullptr && d->CanModify() && !columns_[index.column()].readOnly) {
    bool readOnly = field->ReadOnly();
    if (field->FieldKind() == TFieldKind::fkLookup) {
      TField* key = d->FindField(field->KeyFields());
      readOnly = key == nullptr || key->ReadOnly();
    }
    if (!readOnly) f |= Qt::ItemIsEditable;
  }
  return f;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TField* field = FieldOf(index.column());
  if (field == nullptr || (role != Qt::EditRole && role != Qt::UserRole)) return false;
  TDbDataSet* d = DataSet();
  refusal_ = nullptr;
  try {
    if (index.row() != CurrentRow()) d->SetRecNo(index.row() + 1);
    if (role == Qt::UserRole && field->FieldKind() == TFieldKind::fkLookup) {
      // The drop-down gives the key of the chosen row.
      TField& key = d->FieldByName(field->KeyFields());
      std::u16string text = platform::FromQString(value.toString());
      // The same value again (an editor left as it was) changes nothing:
      // an untouched new line stays untouched and is dropped when left.
      if (key.AsString() == text) return true;
      d->Edit();
      key.SetAsString(text);
      return true;
    }
    std::u16string text = platform::FromQString(value.toString());
    if (field->AsString() == text) return true;
    // A value the field refuses leaves the record's values as they were; the
    // record is being edited all the same (✕ ends that).
    d->Edit();
    field->SetAsString(text);
    return true;
  } catch (...) {
    refusal_ = std::current_exception();
    return false;
  }
}

// ---- TDBGridDelegate ---------------------------------------------------------

TDBGridDelegate::TDBGridDelegate(TDBGrid& grid) : QStyledItemDelegate(&grid), grid_(&grid) {}

void TDBGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  grid_->DrawCell(painter, option, index);
}

QWidget* TDBGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  TField* field = grid_->Model().FieldOf(index.column());
  if (field == nullptr || field->FieldKind() != TFieldKind::fkLookup ||
      field->LookupDataSet() == nullptr) {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    grid_->EditorOpened(editor);
    return editor;
  }
  // The names of the lookup dataset's rows, each carrying its key.
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QStringLiteral("LookupCombo"));
  TDbDataSet& lookup = *field->LookupDataSet();
  TField* keyField = lookup.FindField(field->LookupKeyFields());
  TField* resultField = lookup.FindField(field->LookupResultField());
  combo->addItem(QString(), QString());
  if (keyField != nullptr && resultField != nullptr && lookup.Active()) {
    for (int r = 0; r < lookup.RecordCount(); ++r) {
      combo->addItem(Q(resultField->TextAt(r)), Q(keyField->TextAt(r)));
    }
  }
  // Choosing a name writes it at once, as a drop-down list does.
  QObject::connect(combo, &QComboBox::activated, combo, [this, combo](int) {
    auto* self = const_cast<TDBGridDelegate*>(this);
    emit self->commitData(combo);
  });
  grid_->EditorOpened(combo);
  return combo;
}

void TDBGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    TField* field = grid_->Model().FieldOf(index.column());
    QString key;
    if (field != nullptr) {
      if (TField* k = field->DataSet().FindField(field->KeyFields())) {
        Guarded([&] { key = Q(k->TextAt(index.row())); });
      }
    }
    int i = combo->findData(key);
    combo->setCurrentIndex(i < 0 ? 0 : i);
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void TDBGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    model->setData(index, combo->currentData(), Qt::UserRole);
    return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}

void TDBGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  grid_->EditorReleased(editor);
  QStyledItemDelegate::destroyEditor(editor, index);
}

}  // namespace marquill::app
