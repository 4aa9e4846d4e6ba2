#include "app/DBControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <numeric>

#include "app/ErrorReport.h"

namespace marquill::app {

using platform::TDataSetState;
using platform::TFieldKind;
using platform::TFieldType;
using platform::TVariant;

namespace {

QString Q(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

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
  if (d->State() == TDataSetState::dsEdit) return QStringLiteral("I");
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
  lastWriteTaken_ = Guarded([&] {
    if (index.row() != CurrentRow()) d->SetRecNo(index.row() + 1);
    if (role == Qt::UserRole && field->FieldKind() == TFieldKind::fkLookup) {
      // The drop-down gives the key of the chosen row.
      TField& key = d->FieldByName(field->KeyFields());
      std::u16string text = value.toString().toStdU16String();
      // The same value again (an editor left as it was) changes nothing:
      // an untouched new line stays untouched and is dropped when left.
      if (key.AsString() == text) return;
      d->Edit();
      key.SetAsString(text);
      return;
    }
    std::u16string text = value.toString().toStdU16String();
    if (field->AsString() == text) return;
    d->Edit();
    field->SetAsString(text);
  });
  return lastWriteTaken_;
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
    return QStyledItemDelegate::createEditor(parent, option, index);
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
        if (wasHere && !isHere && now->window() == window() && OnExit) {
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
  CommitEdit();
  if (Guarded([&] { d->SetSort(descending ? name + u" DESC" : name); })) {
    sortColumn_ = column;
    sortDescending_ = descending;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column,
                                         descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    FollowDataSet();
  }
}

void TDBGrid::FollowDataSet() {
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

void TDBGrid::CommitEdit() {
  if (state() != QAbstractItemView::EditingState) return;
  QWidget* editor = QApplication::focusWidget();
  if (editor == nullptr || !isAncestorOf(editor)) return;
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TDBGrid::RevertEdit() {
  if (state() != QAbstractItemView::EditingState) return;
  QWidget* editor = indexWidget(currentIndex());
  if (editor == nullptr) editor = QApplication::focusWidget();
  if (editor == nullptr || !isAncestorOf(editor)) return;
  closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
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
      if (model_->LastWriteTaken()) AdvanceField();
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

// ---- TDBNavigator ----------------------------------------------------------------

namespace {

struct ButtonLook {
  const char16_t* glyph;
  const char* hint;
  // The action's keys, as grids know them: Ins inserts, Ctrl+Del deletes,
  // Esc cancels. F2 stays the grid's own key for opening a cell.
  QList<QKeySequence> keys;
};

ButtonLook LookOf(TNavigateBtn kind) {
  switch (kind) {
    case nbFirst:
      return {u"|◀", "First record", {QKeySequence(Qt::CTRL | Qt::Key_Home)}};
    case nbPrior:
      return {u"◀", "Prior record", {QKeySequence(Qt::CTRL | Qt::Key_PageUp)}};
    case nbNext:
      return {u"▶", "Next record", {QKeySequence(Qt::CTRL | Qt::Key_PageDown)}};
    case nbLast:
      return {u"▶|", "Last record", {QKeySequence(Qt::CTRL | Qt::Key_End)}};
    case nbInsert:
      return {u"+", "Insert record", {QKeySequence(Qt::Key_Insert)}};
    case nbDelete:
      return {u"−", "Delete record", {QKeySequence(Qt::CTRL | Qt::Key_Delete)}};
    case nbEdit:
      return {u"▲", "Edit record", {QKeySequence(Qt::CTRL | Qt::Key_E)}};
    case nbPost:
      return {u"✓",
              "Post edit",
              {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}};
    case nbCancel:
      return {u"✕", "Cancel edit", {QKeySequence(Qt::Key_Escape)}};
    case nbRefresh:
      return {u"↻", "Refresh data", {}};
  }
  return {u"?", "", {}};
}

const char* ButtonName(TNavigateBtn kind) {
  static const char* names[] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                                "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
  return names[kind];
}

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent, std::vector<TNavigateBtn> buttons)
    : QWidget(parent), kinds_(std::move(buttons)) {
  // The navigator is a stop of the tab chain that hands the focus on to its
  // buttons; a click on a button leaves the focus where it was (in a cell
  // being typed in, which the button's action then writes).
  setFocusPolicy(Qt::TabFocus);
  for (TNavigateBtn kind : kinds_) {
    auto* b = new QToolButton(this);
    ButtonLook look = LookOf(kind);
    b->setObjectName(QString::fromLatin1(ButtonName(kind)));
    b->setText(Q(look.glyph));
    QString hint = QString::fromLatin1(look.hint);
    auto* action = new QAction(hint, this);
    action->setObjectName(QStringLiteral("Action_") + b->objectName());
    if (!look.keys.isEmpty()) {
      action->setShortcuts(look.keys);
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      hint += QStringLiteral(" (%1)").arg(look.keys.front().toString(QKeySequence::NativeText));
      addAction(action);
    }
    QObject::connect(action, &QAction::triggered, this, [this, kind] { BtnClick(kind); });
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoRaise(false);
    QObject::connect(b, &QToolButton::clicked, this, [this, kind] { BtnClick(kind); });
    buttons_.push_back(b);
    actions_.push_back(action);
  }
  UpdateButtons();
}

QAction* TDBNavigator::Action(TNavigateBtn kind) const {
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    if (kinds_[i] == kind) return actions_[i];
  }
  return nullptr;
}

void TDBNavigator::ServeGrids() {
  if (source_ == nullptr) return;
  for (QTableView* view : window()->findChildren<QTableView*>()) {
    auto* grid = dynamic_cast<TDBGrid*>(view);
    if (grid == nullptr || grid->DataSource() != source_) continue;
    for (QAction* a : actions_) {
      if (!a->shortcut().isEmpty()) grid->addAction(a);
    }
  }
}

void TDBNavigator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ServeGrids();
  // The buttons come right after the navigator in the tab chain, wherever
  // the window's own order has put the navigator.
  QWidget* previous = this;
  for (QToolButton* b : buttons_) {
    setTabOrder(previous, b);
    previous = b;
  }
}

void TDBNavigator::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (event->reason() == Qt::BacktabFocusReason) {
    // Coming back from the first button: on to the control before.
    focusPreviousChild();

    return;
  }
  for (QToolButton* b : buttons_) {
    if (b->isEnabled()) {
      b->setFocus(Qt::TabFocusReason);
      return;
    }
  }
  focusNextChild();
}

TDBNavigator::~TDBNavigator() {
  Detach();
}

void TDBNavigator::Detach() {
  if (source_ != nullptr && token_ != 0) source_->Unsubscribe(token_);
  token_ = 0;
}

void TDBNavigator::SetDataSource(TDataSource* source) {
  Detach();
  source_ = source;
  if (source_ != nullptr) {
    platform::TDataSourceObserver o;
    o.dataChanged = [this](TField*) { UpdateButtons(); };
    o.recordMoved = [this] { UpdateButtons(); };
    o.stateChanged = [this] { UpdateButtons(); };
    o.detached = [this] {
      token_ = 0;
      source_ = nullptr;
      UpdateButtons();
    };
    token_ = source_->Subscribe(std::move(o));
  }
  ServeGrids();
  UpdateButtons();
}

QToolButton* TDBNavigator::Button(TNavigateBtn kind) const {
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    if (kinds_[i] == kind) return buttons_[i];
  }
  return nullptr;
}

void TDBNavigator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  int n = static_cast<int>(buttons_.size());
  if (n == 0) return;
  // The buttons share the width; the last takes what the division leaves.
  int w = width() / n;
  for (int i = 0; i < n; ++i) {
    int right = i + 1 == n ? width() : (i + 1) * w;
    buttons_[i]->setGeometry(i * w, 0, right - i * w, height());
  }
}

void TDBNavigator::UpdateButtons() {
  TDbDataSet* d = source_ != nullptr ? source_->DataSet() : nullptr;
  bool active = d != nullptr && d->Active();
  bool editing = active && Editing(*d);
  bool canModify = active && d->CanModify();
  // From the position itself: a single record has nowhere to go, and the
  // first record reached by a click is as much at the start as one reached
  // by |◀.
  bool up = active && d->RecNo() > 1;
  bool down = active && d->RecNo() >= 1 && d->RecNo() < d->RecordCount();
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    bool on = false;
    switch (kinds_[i]) {
      case nbFirst:
      case nbPrior:
        on = up;
        break;
      case nbNext:
      case nbLast:
        on = down;
        break;
      case nbInsert:
        on = canModify;
        break;
      case nbDelete:
        on = canModify && !d->IsEmpty();
        break;
      case nbEdit:
        on = canModify && !editing;
        break;
      case nbPost:
      case nbCancel:
        on = canModify && editing;
        break;
      case nbRefresh:
        on = active;
        break;
    }
    buttons_[i]->setEnabled(on);
    actions_[i]->setEnabled(on);
  }
}

void TDBNavigator::BtnClick(TNavigateBtn kind) {
  TDbDataSet* d = source_ != nullptr ? source_->DataSet() : nullptr;
  if (d == nullptr) return;
  // A cell still being typed in belongs to the record the button acts on;
  // cancelling drops it with the rest of the record's edit.
  for (QTableView* view : window()->findChildren<QTableView*>()) {
    if (auto* grid = dynamic_cast<TDBGrid*>(view)) {
      if (kind == nbCancel && grid->DataSource() == source_) {
        grid->RevertEdit();
      } else {
        grid->CommitEdit();
      }
    }
  }
  Guarded([&] {
    switch (kind) {
      case nbFirst:
        d->First();
        break;
      case nbPrior:
        d->Prior();
        break;
      case nbNext:
        d->Next();
        break;
      case nbLast:
        d->Last();
        break;
      case nbInsert:
        d->Insert();
        break;
      case nbDelete:
        if (!ConfirmDelete ||
            QMessageBox::question(window(), QApplication::applicationName(),
                                  QStringLiteral("Delete record?"),
                                  QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
          d->Delete();
        }
        break;
      case nbEdit:
        d->Edit();
        break;
      case nbPost:
        d->Post();
        break;
      case nbCancel:
        d->Cancel();
        break;
      case nbRefresh:
        d->Refresh();
        break;
    }
  });
  UpdateButtons();
}

}  // namespace marquill::app
