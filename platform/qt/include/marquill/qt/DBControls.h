// Data-bound controls on Qt Widgets: a grid over a dataset (a table model
// whose rows are the dataset's records and whose columns are chosen fields)
// and a navigator with buttons for moving, inserting, editing and posting.
// Both follow their data source: moving in the grid moves the dataset's
// current record, and whatever moves or changes the dataset shows in them.
#pragma once

#include <QAbstractTableModel>
#include <QAction>
#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "marquill/data/DataSet.h"
#include "marquill/platform/Types.h"
#include "marquill/qt/QtSurface.h"

class QPainter;

namespace marquill::app {

using platform::TDataSource;
using platform::TDbDataSet;
using platform::TField;

// A column of a grid: the field it shows, its width in pixels (0: from the
// field's display width) and whether it can be edited from the grid.
struct TColumn {
  TColumn() = default;
  TColumn(std::u16string field, int w = 0, bool ro = false)
      : fieldName(std::move(field)), width(w), readOnly(ro) {}
  std::u16string fieldName;
  int width = 0;
  bool readOnly = false;
  // The column title; the field's display label (its name unless set) when empty.
  std::u16string title;
};

enum TGridDrawStateFlag : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;

class TDBGrid;

// The rows of a dataset as a table: one row per record, one column per
// TColumn. Edits go to the dataset's current record (moving there first and
// entering the editing state); a refused value is kept for the grid to
// report (TakeRefusal), never passed to Qt.
class TDataSetModel : public QAbstractTableModel {
 public:
  TDataSetModel(QObject* parent, std::vector<TColumn> columns);
  ~TDataSetModel() override;

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const { return source_; }
  TDbDataSet* DataSet() const { return source_ != nullptr ? source_->DataSet() : nullptr; }
  const std::vector<TColumn>& Columns() const { return columns_; }
  // The field of a column; null when the dataset is closed or has no such field.
  TField* FieldOf(int column) const;
  // The current record's row (0-based), -1 when there is none.
  int CurrentRow() const;
  // What a column's header reads (see TColumn::title).
  QString Title(int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Qt::EditRole: the text as typed. Qt::UserRole on a lookup column: the
  // key of the chosen row, written to the key field.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Called when the current record moved (to keep the view on it).
  std::function<void()> OnCurrentMoved;

  // Why the last setData failed (the value stays unchanged), once.
  std::exception_ptr TakeRefusal() { return std::exchange(refusal_, nullptr); }

 private:
  void Attach();
  void Detach();
  void DataChanged(TField* field);
  int ActualRows() const;

  TDataSource* source_ = nullptr;
  TDataSource::Token token_ = 0;
  std::vector<TColumn> columns_;
  int rows_ = 0;  // what the view has been told
  std::exception_ptr refusal_;
};

// Draws cells through the grid's OnDrawColumnCell and edits lookup columns
// with a drop-down of the lookup dataset's values.
class TDBGridDelegate : public QStyledItemDelegate {
 public:
  explicit TDBGridDelegate(TDBGrid& grid);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  // Every editor the view lets go passes here, also those it releases by
  // itself when their rows go away: the grid forgets them.
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

 private:
  TDBGrid* grid_;
};

// What a cell-drawing handler paints with: the brush fills the cell, the
// font colour writes its text. Reset for every cell: window colours, or the
// highlight colours for the focused cell.
struct TGridCanvas {
  platform::TColor brushColor = platform::clWhite;
  platform::TColor fontColor = platform::clBlack;
};

class TDBGrid : public QTableView {
 public:
  TDBGrid(QWidget* parent, std::vector<TColumn> columns);
  ~TDBGrid() override;

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const { return model_->DataSource(); }
  TDataSetModel& Model() const { return *model_; }
  const std::vector<TColumn>& Columns() const { return model_->Columns(); }

  // Cell drawing: called for every data cell with its rectangle, data column,
  // column and state; it may set Canvas() and call DefaultDrawColumnCell.
  // Without a handler the cell is drawn by DefaultDrawColumnCell as it is.
  using TDrawColumnCellEvent = std::function<void(TDBGrid& sender, const QRect& rect, int dataCol,
                                                  const TColumn& column, TGridDrawState state)>;
  TDrawColumnCellEvent OnDrawColumnCell;
  // Focus left the grid for another control of the same window.
  std::function<void(TDBGrid& sender)> OnExit;

  TGridCanvas& Canvas() { return canvas_; }
  // The record row being drawn (valid inside OnDrawColumnCell) and the row of
  // the dataset's current record.
  int DrawingRow() const { return drawingRow_; }
  int CurrentRow() const { return model_->CurrentRow(); }
  void DefaultDrawColumnCell(const QRect& rect, int dataCol, const TColumn& column,
                             TGridDrawState state);

  // Writes the text of an open cell editor to the dataset and closes it.
  // False when the value was refused: the editor stays open with the typed
  // text, and the message saying what is wanted has been shown.
  bool CommitEdit();
  // Closes an open cell editor without writing its text.
  void DiscardEdit();
  // The open cell editor, null when none is.
  QWidget* OpenEditor() const { return editor_; }
  // Whether the record of the current row holds values not yet written
  // (edited, or an open editor's text differs from the field's).
  bool HasPendingEdit() const;
  // What a cell being typed in, or the current record, holds that is not
  // stored: the pending row is painted so, and its header marked.
  static constexpr platform::TColor PendingColor = 0xB0F0FF;

  // What Enter does after the last editable field of a row: post the record
  // and hand the focus to the next control, or post it and start a new
  // record at the end (a list of lines).
  enum class TEnterAtRowEnd { NextControl, NewRecord };
  TEnterAtRowEnd EnterAtRowEnd = TEnterAtRowEnd::NextControl;
  // Moves to the next editable field of the current row and opens its
  // editor, or does what EnterAtRowEnd says at the end of the row.
  void AdvanceField();
  // Takes the focus and opens the editor of the current record's first
  // editable field (after + the clerk types into the new row at once).
  void EditFirstField();

  // Used by the delegate.
  void DrawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  // A refused value keeps its editor open (until Esc discards it).
  void commitData(QWidget* editor) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Typing never jumps to another row: a key typed on a cell belongs to it.
  void keyboardSearch(const QString&) override {}
  // Tab and Shift+Tab go from cell to cell of the current row (the fields
  // that can be typed in) and leave the grid past its last (or first) one.
  bool focusNextPrevChild(bool next) override;

 private:
  friend class TDBGridDelegate;
  void FollowDataSet();
  void ApplyColumnWidths();
  void EditorOpened(QWidget* editor);
  void EditorReleased(QWidget* editor);
  void FitColumns();
  void SortByColumn(int column);
  int NextEditableColumn(int row, int after) const;
  int PreviousEditableColumn(int row, int before) const;
  // Tab within the row: true when it moved to another cell (opening its
  // editor when `edit`), false at the end of the row.
  bool TabToCell(bool next, bool edit);
  // Hands the focus to the window's next (or previous) control.
  void LeaveGrid(bool next);
  // Closes the editor without writing it and without cancelling the record
  // (Esc in a cell cancels the record as well).
  void DropEditor(QWidget* editor);

  TDataSetModel* model_;  // owned by this view as a QObject child
  TGridCanvas canvas_;
  QPainter* painter_ = nullptr;
  const QModelIndex* drawingIndex_ = nullptr;
  int drawingRow_ = -1;
  bool following_ = false;
  bool reclick_ = false;        // the press was on the current cell
  std::vector<int> natural_;    // column widths wanted by their contents
  int baseViewportWidth_ = -1;  // when first shown; a given width grows only beyond it
  int sortColumn_ = -1;
  bool sortDescending_ = false;
  QMetaObject::Connection focusConnection_;
  QPointer<QWidget> editor_;   // the open cell editor
  QPointer<QWidget> refused_;  // an editor whose value was refused
  QVariant refusedValue_;      // and that value
  // The dataset's data version and record number when the editor opened.
  std::pair<std::uint64_t, int> editorRecord_{0, 0};
  bool reporting_ = false;  // a refusal is being shown
};

// Asks whether to delete; the default answer (Enter, Esc) is No.
bool AskToDelete(QWidget* parent, const QString& question);

enum TNavigateBtn {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh
};

// A row of buttons acting on a data source's dataset. Only the listed
// buttons exist; they share the navigator's width and are enabled as the
// dataset's state allows.
class TDBNavigator : public QWidget {
 public:
  TDBNavigator(QWidget* parent, std::vector<TNavigateBtn> buttons);
  ~TDBNavigator() override;

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const { return source_; }
  const std::vector<TNavigateBtn>& VisibleButtons() const { return kinds_; }
  // The button of a kind; null when it is not shown.
  QToolButton* Button(TNavigateBtn kind) const;
  // Asks before deleting (true by default).
  bool ConfirmDelete = true;
  // When set, the delete button runs this instead of asking and deleting
  // the record itself (a window that deletes more than the record, or
  // refuses to, and names it in its question).
  std::function<void()> OnDelete;
  // Runs the button's action as a click does (errors are reported).
  void BtnClick(TNavigateBtn kind);
  // The keyboard shortcut of a button's action (empty when it has none);
  // it works while the focus is on the navigator or on a grid of its window
  // showing the same data source.
  QAction* Action(TNavigateBtn kind) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateButtons();
  void Detach();
  void ServeGrids();
  // Into the first field of the new record, in the grid showing it.
  void FocusNewRecord();

  TDataSource* source_ = nullptr;
  TDataSource::Token token_ = 0;
  std::vector<TNavigateBtn> kinds_;
  std::vector<QToolButton*> buttons_;
  std::vector<QAction*> actions_;  // QObject children of this navigator
};

}  // namespace marquill::app
