// The component library's fonts on this machine's faces, and helpers the windows share.
#include "marquill/qt/Forms.h"

#include "marquill/data/QtText.h"

namespace marquill::app {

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

QString Q(std::u16string_view text) { return platform::ToQString(text); }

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
