// Data-bound controls on Qt Widgets: the grid over a data set, its keys, editors and drawing.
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

bool Editing(const TDbDataSet& d) {
  return d.State() == TDataSetState::dsEdit || d.State() == TDataSetState::dsInsert;
}

}  // namespace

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
  // Tab and Enter move from field to field within a row, Tab leaves the
  // grid past the row's last field (see focusNextPrevChild); Qt's own Tab
  // navigation would wander into other records.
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
      int title = fm.horizontalAdvance(model_->Title(c)) + 12;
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
      least[c] = std::min(widths[c], fm.horizontalAdvance(model_->Title(c)) + 12);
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
  // A name looked up sorts by the name shown (the data set sorts by looked-up values).
  std::u16string name = f->FieldName();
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

int TDBGrid::PreviousEditableColumn(int row, int before) const {
  for (int c = before - 1; c >= 0; --c) {
    if (model_->flags(model_->index(row, c)) & Qt::ItemIsEditable) return c;
  }
  return -1;
}

bool TDBGrid::TabToCell(bool next, bool edit) {
  QModelIndex current = currentIndex();
  if (!current.isValid() || current.row() != model_->CurrentRow()) return false;
  const int column = next ? NextEditableColumn(current.row(), current.column())
                          : PreviousEditableColumn(current.row(), current.column());
  if (column < 0) return false;
  QModelIndex target = model_->index(current.row(), column);
  setCurrentIndex(target);
  if (edit) this->edit(target);
  return true;
}

void TDBGrid::LeaveGrid(bool next) {
  // The window's chain, past this grid (not Qt's cell navigation).
  QWidget::focusNextPrevChild(next);
}

bool TDBGrid::focusNextPrevChild(bool next) {
  if (hasFocus() && TabToCell(next, false)) return true;
  LeaveGrid(next);
  return true;
}

void TDBGrid::EditFirstField() {
  TDbDataSet* d = model_->DataSet();
  if (d == nullptr || !d->Active()) return;
  setFocus(Qt::OtherFocusReason);
  const int row = model_->CurrentRow();
  const int first = row >= 0 ? NextEditableColumn(row, -1) : -1;
  if (first < 0) return;
  QModelIndex target = model_->index(row, first);
  setCurrentIndex(target);
  edit(target);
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
  LeaveGrid(true);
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
    case QAbstractItemDelegate::EditPreviousItem: {
      // Tab in a cell: the cell is written and typing goes on in the row's
      // next (or previous) field; past the row's last one the focus goes on
      // to the window's next control, never to another record.
      const bool next = hint == QAbstractItemDelegate::EditNextItem;
      QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
      if (!TabToCell(next, true)) LeaveGrid(next);
      return;
    }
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
    // Ctrl+Tab leaves the grid at once, from whichever field.
    bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    LeaveGrid(!back);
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
