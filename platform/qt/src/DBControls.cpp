// Data-bound controls on Qt Widgets: the grid over a data set and the navigator.
#include "marquill/qt/DBControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPainter>
#include <QResizeEvent>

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
  o.dataChanged = [this](TField* field) { DataChanged(field); };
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
        return Q(f->TextAt(index.row()));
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
  refusal_ = nullptr;
  try {
    if (index.row() != CurrentRow()) d->SetRecNo(index.row() + 1);
    if (role == Qt::UserRole && field->FieldKind() == TFieldKind::fkLookup) {
      // The drop-down gives the key of the chosen row.
      TField& key = d->FieldByName(field->KeyFields());
      std::u16string text = platform::FromQString(value.toString());
      if (d->State() == TDataSetState::dsBrowse && key.AsString() == text) return true;
      d->Edit();
      key.SetAsString(text);
      return true;
    }
    std::u16string text = platform::FromQString(value.toString());
    if (d->State() == TDataSetState::dsBrowse && field->AsString() == text) return true;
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

// ---- TDBGrid -------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent, std::vector<TColumn> columns)
    : QTableView(parent), model_(new TDataSetModel(this, std::move(columns))) {
  setModel(model_);
  setItemDelegate(new TDBGridDelegate(*this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  setFocusPolicy(Qt::StrongFocus);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(18);
  verticalHeader()->setMinimumWidth(12);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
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
  for (int c = 0; c < static_cast<int>(Columns().size()); ++c) {
    const TColumn& column = Columns()[c];
    int width = column.width;
    if (width <= 0) {
      TField* f = model_->FieldOf(c);
      int chars = f != nullptr ? f->DisplayWidth() : 10;
      int title = fm.horizontalAdvance(Q(column.fieldName)) + 6;
      width = std::max(chars * fm.averageCharWidth() + 4, title);
    }
    setColumnWidth(c, width);
  }
}

void TDBGrid::EditorOpened(QWidget* editor) {
  editor_ = editor;
  TDbDataSet* d = model_->DataSet();
  editorRecord_ = d != nullptr && d->Active() ? std::pair(d->DataVersion(), d->RecNo())
                                              : std::pair(std::uint64_t{0}, 0);
}

void TDBGrid::FollowDataSet() {
  // An editor still open (a refused value) belongs to the record it was
  // opened on: when something else moves the dataset or re-reads it (the
  // master grid moved on), its text would land in another record. Dropped.
  TDbDataSet* d = model_->DataSet();
  if (editor_ != nullptr &&
      (d == nullptr || !d->Active() || editorRecord_ != std::pair(d->DataVersion(), d->RecNo()))) {
    refused_ = nullptr;
    closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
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
  refused_ = nullptr;
  closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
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

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  if (reporting_) return;
  if (editor != nullptr && editor == refused_) {
    if (hint != QAbstractItemDelegate::RevertModelCache) return;
    refused_ = nullptr;  // Esc: the typed text is dropped
  }
  if (editor == editor_) editor_ = nullptr;
  QTableView::closeEditor(editor, hint);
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

bool AskToDelete(QWidget* parent, const QString& question) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), question,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName(QStringLiteral("DeleteQuestion"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// ---- TDBNavigator ----------------------------------------------------------------

namespace {

struct ButtonLook {
  const char16_t* glyph;
  const char* hint;
};

ButtonLook LookOf(TNavigateBtn kind) {
  switch (kind) {
    case nbFirst:
      return {u"|◀", QT_TRANSLATE_NOOP("TDBNavigator", "First record")};
    case nbPrior:
      return {u"◀", QT_TRANSLATE_NOOP("TDBNavigator", "Prior record")};
    case nbNext:
      return {u"▶", QT_TRANSLATE_NOOP("TDBNavigator", "Next record")};
    case nbLast:
      return {u"▶|", QT_TRANSLATE_NOOP("TDBNavigator", "Last record")};
    case nbInsert:
      return {u"+", QT_TRANSLATE_NOOP("TDBNavigator", "Insert record")};
    case nbDelete:
      return {u"−", QT_TRANSLATE_NOOP("TDBNavigator", "Delete record")};
    case nbEdit:
      return {u"▲", QT_TRANSLATE_NOOP("TDBNavigator", "Edit record")};
    case nbPost:
      return {u"✓", QT_TRANSLATE_NOOP("TDBNavigator", "Post edit")};
    case nbCancel:
      return {u"✕", QT_TRANSLATE_NOOP("TDBNavigator", "Cancel edit")};
    case nbRefresh:
      return {u"↻", QT_TRANSLATE_NOOP("TDBNavigator", "Refresh data")};
  }
  return {u"?", ""};
}

const char* ButtonName(TNavigateBtn kind) {
  static const char* names[] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                                "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
  return names[kind];
}

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent, std::vector<TNavigateBtn> buttons)
    : QWidget(parent), kinds_(std::move(buttons)) {
  setFocusPolicy(Qt::TabFocus);
  for (TNavigateBtn kind : kinds_) {
    auto* b = new QToolButton(this);
    ButtonLook look = LookOf(kind);
    b->setObjectName(QString::fromLatin1(ButtonName(kind)));
    b->setText(Q(look.glyph));
    b->setToolTip(QCoreApplication::translate("TDBNavigator", look.hint));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
    QObject::connect(b, &QToolButton::clicked, this, [this, kind] { BtnClick(kind); });
    buttons_.push_back(b);
  }
  UpdateButtons();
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
  bool up = active && !d->Bof() && !d->IsEmpty();
  bool down = active && !d->Eof() && !d->IsEmpty();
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
  }
}

void TDBNavigator::BtnClick(TNavigateBtn kind) {
  TDbDataSet* d = source_ != nullptr ? source_->DataSet() : nullptr;
  if (d == nullptr) return;
  // A cell still being typed in belongs to the record the button acts on;
  // a value refused there stops the action. Cancelling drops it instead.
  for (QTableView* view : window()->findChildren<QTableView*>()) {
    auto* grid = dynamic_cast<TDBGrid*>(view);
    if (grid == nullptr) continue;
    if (kind == nbCancel && grid->DataSource() == source_) {
      grid->DiscardEdit();
    } else if (!grid->CommitEdit()) {
      return;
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
        if (OnDelete) {
          OnDelete();
        } else if (!ConfirmDelete || AskToDelete(window(), QCoreApplication::translate(
                                                               "TDBNavigator", "Delete record?"))) {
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
