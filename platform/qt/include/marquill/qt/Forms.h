// What the windows share: fonts of the component library's names, mapped
// onto the faces this machine has, and small helpers for placing controls.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "marquill/qt/DBControls.h"

namespace marquill::app {

// Tahoma 8 point (11 pixels), with the faces that stand in for it and a
// Japanese face for the captions.
QFont TahomaFont();
// "ＭＳ ゴシック" 12 pixels, Japanese character set: a Gothic face.
QFont MsGothicFont();
// What the windows are drawn in: the system's Japanese UI face at the
// system's normal size (never under 9 points), so that kanji in grids and
// buttons stay readable.
QFont UiFont();

// Keeps controls where a window put them as it is resized: each control
// moves and grows by given shares of what the window gained over its first
// size (a grid anchored on all sides grows by 1 and 1; a button at the
// bottom right moves by 1 and 1). A window smaller than its first size puts
// everything where it was first.
class TAnchors {
 public:
  struct TShare {
    double moveX = 0, growX = 0, moveY = 0, growY = 0;
  };
  explicit TAnchors(QSize first) : first_(first) {}
  // Records the control's geometry as it is now.
  void Add(QWidget* control, TShare share);
  void Apply(QSize now) const;

 private:
  struct TEntry {
    QWidget* control;  // a child of the window, owned by it
    QRect first;
    TShare share;
  };
  QSize first_;
  std::vector<TEntry> entries_;
};

QString Q(std::u16string_view text);

// Every field of a dataset as a grid column, in field order.
std::vector<TColumn> AllFieldColumns(const TDbDataSet& dataSet);

}  // namespace marquill::app
