// The component library's fonts on this machine's faces, and helpers the windows share.
#include "marquill/qt/Forms.h"

#include <QFontDatabase>
#include <cmath>

#include "marquill/data/QtText.h"

namespace marquill::app {

// The faces are listed in fallback order, and the IPA ones supply Japanese characters that the
// faces before them lack. The size is in pixels, so the text keeps its height whatever the
// screen's dots per inch.
QFont TahomaFont() {
  QFont f;
  f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                 QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
  f.setPixelSize(11);
  return f;
}

QFont MsGothicFont() {
  QFont f;
  f.setFamilies({QString::fromUtf16(u"ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                 QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("DejaVu Sans Mono")});
  f.setPixelSize(12);
  return f;
}

QFont UiFont() {
  QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  QFont f = system;
  // The Japanese UI faces of Windows first, then those of other systems;
  // the system's own face last, for what those lack.
  f.setFamilies({QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"),
                 QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                 QStringLiteral("IPAGothic"), system.family()});
  // Qt reports -1 here when the system font was sized in pixels; such a font gets 9 points, the
  // same floor as the others.
  if (system.pointSizeF() > 0) {
    f.setPointSizeF(std::max(9.0, system.pointSizeF()));
  } else {
    f.setPointSize(9);
  }
  return f;
}

// The geometry at this moment becomes the control's starting place, so add it once it is laid out
// for the size in first_.
void TAnchors::Add(QWidget* control, TShare share) {
  entries_.push_back({control, control->geometry(), share});
}

void TAnchors::Apply(QSize now) const {
  int dx = std::max(0, now.width() - first_.width());
  int dy = std::max(0, now.height() - first_.height());
  auto part = [](double share, int gain) { return static_cast<int>(std::lround(share * gain)); };
  for (const TEntry& e : entries_) {
    QRect r = e.first;
    r.translate(part(e.share.moveX, dx), part(e.share.moveY, dy));
    r.setWidth(e.first.width() + part(e.share.growX, dx));
    r.setHeight(e.first.height() + part(e.share.growY, dy));
    e.control->setGeometry(r);
  }
}

QString Q(std::u16string_view text) {
  return platform::ToQString(text);
}

std::vector<TColumn> AllFieldColumns(const TDbDataSet& dataSet) {
  std::vector<TColumn> columns;
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    TColumn column;
    column.fieldName = dataSet.Fields(i).FieldName();
    columns.push_back(column);
  }
  return columns;
}

}  // namespace marquill::app
