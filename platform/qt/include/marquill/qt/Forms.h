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

QString Q(std::u16string_view text);

// Every field of a dataset as a grid column, in field order.
std::vector<TColumn> AllFieldColumns(const TDbDataSet& dataSet);

}  // namespace marquill::app
