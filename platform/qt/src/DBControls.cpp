// Data-bound controls on Qt Widgets: the grid over a data set, its model and cell editors.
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

bool Editing(const TDbDataSet& d) {
  return d.State() == TDataSetState::dsEdit || d.State() == TDataSetState::dsInsert;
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

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
    const TColumn& c = columns_[section];
    return Q(c.title.empty() ? c.fieldName : c.title);
  }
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

// ---- TDBGrid -------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent, std::vector<TColumn> columns)
    : QTableView(parent), model_(new TDataSetModel(this, std::move(columns))) {
  setModel(model_);
  setItemDelegate(new TDBGridDelegate(*this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // A click on the current cell opens its editor at once (see
  // mouseReleaseEvent), not after Qt's double-click wait: a key typed during
  // that wait went to the row search and the editor then opened on the row
  // found, so the rest of the typing landed in another record.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setFocusPolicy(Qt::StrongFocus);
  // Tab leaves the grid for the window's next control; within a row, Enter
  // moves from field to field.
  setTabKeyNavigation(false);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(std::max(18, QFontMetrics(font()).height() + 6));
  verticalHeader()->setMinimumWidth(12);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setSectionsClickable(true);
  QObject::connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
                   [this](int section) { SortByColumn(section); });
  model_->OnCurrentMoved = [this] { FollowDataSet(); };
  ApplyColumnWidths();
  // Leaving the grid for another control of this window (its own editor
  // does not count).
  focusConnection_ =
      QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old == nullptr || now == nullptr) return;
        bool wasHere = old == this || isAncestorOf(old);
        bool isHere = now == this || isAncestorOf(now);
        // A refused value is still being typed: the grid has not been left.
        if (wasHere && !isHere && now->window() == window() && OnExit && refused_ == nullptr) {
          Guarded([&] { OnExit(*this); });
        }
      });
}

TDBGrid::~TDBGrid() {
  QObject::disconnect(focusConnection_);
}

void TDBGrid::SetDataSource(TDataSource* source) {
  model_->SetDataSource(source);
  ApplyColumnWidths();
  FollowDataSet();
}

void TDBGrid::ApplyColumnWidths() {
  QFontMetrics fm(font());
  natural_.assign(Columns().size(), 0);
  for (int c = 0; c < static_cast<int>(Columns().size()); ++c) {
    const TColumn& column = Columns()[c];
    int width = column.width;
    if (width <= 0) {
      TField* f = model_->FieldOf(c);
      int chars = f != nullptr ? f->DisplayWidth() : 10;
      int title =
          fm.horizontalAdvance(Q(column.title.empty() ? column.fieldName : column.title)) + 12;
      width = std::max(chars * fm.averageCharWidth() + 4, title);
      if (f != nullptr && f->DataType() == TFieldType::ftDateTime) {
        // A date with its time is read whole.
        width = std::max(width, fm.horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 8);
      }
    }
    natural_[c] = width;
  }
  FitColumns();
}

void TDBGrid::FitColumns() {
  int n = static_cast<int>(natural_.size());
  if (n == 0) return;
  std::vector<int> widths = natural_;
  int available = viewport()->width();
  int total = std::accumulate(widths.begin(), widths.end(), 0);
  if (isVisible() && available > 0 && total > available) {
    // Too wide for the grid: the columns sized from their fields give up
    // room down to their titles, so that the last one is not off-screen.
    QFontMetrics fm(font());
    std::vector<int> least = widths;  // a width given by the window stays
    int spare = 0;
    for (int c = 0; c < n; ++c) {
      if (Columns()[c].width > 0) continue;
      const TColumn& column = Columns()[c];
      least[c] = std::min(
          widths[c],
          fm.horizontalAdvance(Q(column.title.empty() ? column.fieldName : column.title)) + 12);
      spare += widths[c] - least[c];
    }
    int take = std::min(total - available, spare);
    int taken = 0;
    for (int c = 0; c < n && spare > 0; ++c) {
      int part = static_cast<int>(static_cast<long long>(widths[c] - least[c]) * take / spare);
      widths[c] -= part;
      taken += part;
    }
    // What the rounding left, from the first columns that still have room.
    for (int c = 0; c < n && taken < take; ++c) {
      int more = std::min(take - taken, widths[c] - least[c]);
      widths[c] -= more;
      taken += more;
    }
  } else if (isVisible() && available > total) {
    // Room to spare goes to the widest column of text (names, addresses);
    // one whose width the window gave only gets what the window gained.
    int wide = -1;
    for (int c = 0; c < n; ++c) {
      TField* f = model_->FieldOf(c);
      bool text = f != nullptr && (f->FieldKind() == TFieldKind::fkLookup ||
                                   f->DataType() == TFieldType::ftWideString);
      if (text && (wide < 0 || widths[c] > widths[wide])) wide = c;
    }
    if (wide < 0) wide = n - 1;
    int extra = available - total;
    if (Columns()[wide].width > 0) {
      extra = baseViewportWidth_ > 0 ? std::min(extra, available - baseViewportWidth_) : 0;
    }
    widths[wide] += std::max(0, extra);
  }
  for (int c = 0; c < n; ++c) setColumnWidth(c, widths[c]);
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitColumns();
}

void TDBGrid::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  if (baseViewportWidth_ < 0) baseViewportWidth_ = viewport()->width();
  FitColumns();
}

void TDBGrid::SortByColumn(int column) {
  TField* f = model_->FieldOf(column);
  TDbDataSet* d = model_->DataSet();
  if (f == nullptr || d == nullptr || !d->Active()) return;
  // A name looked up sorts by its key: the rows of one customer together.
  std::u16string name = f->FieldKind() == TFieldKind::fkLookup ? f->KeyFields() : f->FieldName();
  bool descending = sortColumn_ == column && !sortDescending_;
  if (!CommitEdit()) return;  // a refused value is being corrected
  if (Guarded([&] { d->SetSort(descending ? name + u" DESC" : name); })) {
    sortColumn_ = column;
    sortDescending_ = descending;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column,
                                         descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    FollowDataSet();
  }
}

void TDBGrid::EditorOpened(QWidget* editor) {
  editor_ = editor;
  TDbDataSet* d = model_->DataSet();
  editorRecord_ = d != nullptr && d->Active() ? std::pair(d->DataVersion(), d->RecNo())
                                              : std::pair(std::uint64_t{0}, 0);
}

void TDBGrid::EditorReleased(QWidget* editor) {
  // The view closed this editor (or released it with its row): a pointer kept to it would be
  // closed again in a view that no longer knows it, and a refusal there would hold the grid.
  if (editor == editor_) editor_ = nullptr;
  if (editor == refused_) {
    refused_ = nullptr;
    refusedValue_ = QVariant();
  }
}

bool TDBGrid::HasPendingEdit() const {
  TDbDataSet* d = model_->DataSet();
  if (d == nullptr || !d->Active()) return false;
  if (Editing(*d) && d->Modified()) return true;
  return editor_ != nullptr && refused_ == editor_;
}

void TDBGrid::FollowDataSet() {
  // An editor still open (a refused value) belongs to the record it was
  // opened on: when something else moves the dataset or re-reads it (the
  // master grid moved on), its text would land in another record. Dropped.
  TDbDataSet* d = model_->DataSet();
  if (editor_ != nullptr &&
      (d == nullptr || !d->Active() || editorRecord_ != std::pair(d->DataVersion(), d->RecNo()))) {
    DropEditor(editor_);
  }
  int row = model_->CurrentRow();
  if (row < 0 || row >= model_->rowCount()) {
    viewport()->update();
    return;
  }
  int column = currentIndex().isValid() ? currentIndex().column() : 0;
  QModelIndex target = model_->index(row, column);
  if (currentIndex() != target) {
    following_ = true;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    following_ = false;
  }
  scrollTo(target);
  viewport()->update();
}

bool TDBGrid::CommitEdit() {
  QWidget* editor = editor_;
  if (editor == nullptr) return true;
  // Asked for explicitly: a refused value is said again.
  refusedValue_ = QVariant();
  commitData(editor);
  if (refused_ != nullptr && refused_ == editor) return false;
  closeEditor(editor, QAbstractItemDelegate::NoHint);
  return true;
}

namespace {

// What an editor holds (its text, or the chosen entry).
QVariant EditorValue(const QWidget* editor) {
  QMetaProperty property = editor->metaObject()->userProperty();
  return property.isValid() ? property.read(editor) : QVariant();
}

}  // namespace

void TDBGrid::DiscardEdit() {
  if (editor_ == nullptr) return;
  DropEditor(editor_);
}

void TDBGrid::commitData(QWidget* editor) {
  // Showing a refusal takes the focus from the editor, which commits again.
  if (reporting_) return;
  if (editor != nullptr && editor == refused_ && EditorValue(editor) == refusedValue_) {
    // The same refused text once more (the focus left and came back, or
    // the current cell moved): said already, kept as it is.
    editor->setFocus(Qt::OtherFocusReason);
    return;
  }
  refused_ = nullptr;
  QVariant typed = EditorValue(editor);
  QTableView::commitData(editor);
  std::exception_ptr refusal = model_->TakeRefusal();
  if (!refusal) return;
  refused_ = editor;
  refusedValue_ = typed;
  // Entering the editing state repaints the row, editors included: the
  // typed text goes back in.
  if (QMetaProperty property = editor->metaObject()->userProperty(); property.isValid()) {
    property.write(editor, typed);
  }
  reporting_ = true;
  try {
    std::rethrow_exception(refusal);
  } catch (const std::exception& e) {
    ReportError(e);
  } catch (...) {
    ReportError(std::runtime_error("unknown error"));
  }
  reporting_ = false;
  // Back to the typed text, ready to be corrected.
  if (refused_ != nullptr) {
    refused_->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(refused_.data())) line->selectAll();
  }
}

void TDBGrid::DropEditor(QWidget* editor) {
  if (editor == nullptr) return;
  EditorReleased(editor);
  QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

int TDBGrid::NextEditableColumn(int row, int after) const {
  for (int c = after + 1; c < model_->columnCount(); ++c) {
    if (model_->flags(model_->index(row, c)) & Qt::ItemIsEditable) return c;
  }
  return -1;
}

void TDBGrid::AdvanceField() {
  TDbDataSet* d = model_->DataSet();
  if (d == nullptr || !d->Active()) return;
  QModelIndex current = currentIndex();
  if (current.isValid()) {
    int next = NextEditableColumn(current.row(), current.column());
    if (next >= 0) {
      QModelIndex target = model_->index(current.row(), next);
      setCurrentIndex(target);
      edit(target);
      return;
    }
  } else if (d->RecordCount() > 0) {
    // Nothing chosen yet: start on the current record.
    int row = std::max(model_->CurrentRow(), 0);
    int first = NextEditableColumn(row, -1);
    if (first >= 0) {
      QModelIndex target = model_->index(row, first);
      setCurrentIndex(target);
      edit(target);
    }
    return;
  }
  // The end of the row.
  if (EnterAtRowEnd == TEnterAtRowEnd::NewRecord) {
    int below = current.isValid() ? current.row() + 1 : -1;
    if (below > 0 && below < model_->rowCount()) {
      // On to the next line (writing this one, as moving does).
      int first = NextEditableColumn(below, -1);
      if (first >= 0) {
        QModelIndex target = model_->index(below, first);
        setCurrentIndex(target);
        if (model_->CurrentRow() == below) edit(target);
      }
      return;
    }
    if (!d->CanModify()) return;
    if (!Guarded([&] { d->Append(); })) return;
    int row = model_->CurrentRow();
    int first = row >= 0 ? NextEditableColumn(row, -1) : -1;
    if (first >= 0) {
      QModelIndex target = model_->index(row, first);
      setCurrentIndex(target);
      edit(target);
    }
    return;
  }
  if (Editing(*d) && !Guarded([&] { d->Post(); })) return;
  focusNextPrevChild(true);
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  if (reporting_) return;
  if (editor != nullptr && editor == refused_) {
    // A refused value stays in its editor, whatever key asked to move on.
    if (hint != QAbstractItemDelegate::RevertModelCache) return;
    refused_ = nullptr;  // Esc: the typed text is dropped
  }
  if (editor == editor_) editor_ = nullptr;
  switch (hint) {
    case QAbstractItemDelegate::EditNextItem:
    case QAbstractItemDelegate::EditPreviousItem:
      // Tab in a cell: the cell is written and the focus goes on to the
      // window's next (or previous) control, never to another record.
      QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
      focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
      return;
    case QAbstractItemDelegate::SubmitModelCache:
      // Enter in a cell: written, then on to the next field.
      QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
      AdvanceField();
      return;
    case QAbstractItemDelegate::RevertModelCache: {
      // Esc in a cell drops the whole record's edit, as Esc on the grid does.
      QTableView::closeEditor(editor, hint);
      TDbDataSet* d = model_->DataSet();
      if (d != nullptr && d->Active() && Editing(*d)) Guarded([&] { d->Cancel(); });
      return;
    }
    default:
      QTableView::closeEditor(editor, hint);
  }
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain &&
      state() != QAbstractItemView::EditingState) {
    AdvanceField();
    event->accept();
    return;
  }
  if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
      (event->modifiers() & Qt::ControlModifier)) {
    // Ctrl+Tab leaves the grid as Tab does.
    bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    focusNextPrevChild(!back);
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
  QModelIndex at = indexAt(event->position().toPoint());
  reclick_ = event->button() == Qt::LeftButton && at.isValid() && at == currentIndex() &&
             selectionModel()->isSelected(at) && state() != QAbstractItemView::EditingState;
  QTableView::mousePressEvent(event);
}

void TDBGrid::mouseReleaseEvent(QMouseEvent* event) {
  QModelIndex at = indexAt(event->position().toPoint());
  bool open = reclick_ && event->button() == Qt::LeftButton && at == currentIndex();
  reclick_ = false;
  QTableView::mouseReleaseEvent(event);
  if (open && state() != QAbstractItemView::EditingState) edit(at);
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (refused_ != nullptr && !following_ && previous.isValid()) {
    // The cell left holds a refused value: stay on it.
    following_ = true;
    selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
    following_ = false;
    return;
  }
  // The whole current row changes colour.
  viewport()->update();
  if (following_ || !current.isValid()) return;
  TDbDataSet* d = model_->DataSet();
  if (d == nullptr || !d->Active() || current.row() == model_->CurrentRow()) return;
  if (!Guarded([&] { d->SetRecNo(current.row() + 1); })) {
    // The record could not be left (a post failed): stay on it.
    FollowDataSet();
  }
}

void TDBGrid::DrawCell(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) {
  TGridDrawState state = 0;
  if (option.state & QStyle::State_Selected) state |= gdSelected;
  if ((option.state & QStyle::State_HasFocus) || (index == currentIndex() && hasFocus())) {
    state |= gdFocused;
  }
  canvas_ = TGridCanvas{};
  if (state & gdFocused) {
    // The grid's own look for the focused cell: the highlight colour.
    canvas_.brushColor = FromQColor(palette().color(QPalette::Active, QPalette::Highlight));
    canvas_.fontColor = platform::clWhite;
  }
  painter_ = painter;
  drawingIndex_ = &index;
  drawingRow_ = index.row();
  const TColumn& column = Columns()[index.column()];
  if (OnDrawColumnCell) {
    OnDrawColumnCell(*this, option.rect, index.column(), column, state);
  } else {
    DefaultDrawColumnCell(option.rect, index.column(), column, state);
  }
  painter_ = nullptr;
  drawingIndex_ = nullptr;
  drawingRow_ = -1;
}

void TDBGrid::DefaultDrawColumnCell(const QRect& rect, int dataCol, const TColumn&,
                                    TGridDrawState) {
  if (painter_ == nullptr || drawingIndex_ == nullptr) return;
  if (drawingIndex_->row() == model_->CurrentRow() && HasPendingEdit()) {
    // Not stored yet: the row says so whatever the window paints it with.
    canvas_.brushColor = PendingColor;
    canvas_.fontColor = platform::clBlack;
  }
  painter_->save();
  painter_->fillRect(rect, ToQColor(canvas_.brushColor));
  painter_->setPen(ToQColor(canvas_.fontColor));
  painter_->setFont(font());
  QModelIndex cell = model_->index(drawingIndex_->row(), dataCol);
  QString text = model_->data(cell, Qt::DisplayRole).toString();
  auto align = static_cast<Qt::Alignment>(model_->data(cell, Qt::TextAlignmentRole).toInt());
  QRect inner = rect.adjusted(2, 0, -2, 0);
  painter_->drawText(inner, static_cast<int>(align),
                     painter_->fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
  painter_->restore();
}

}  // namespace marquill::app
