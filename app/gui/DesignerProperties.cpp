// Ours: the designer's property panel: editors made from the published properties, and typed
// values checked against their kind and range.
#include "PropertyEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "CommandLine.h"
#include "InvoiceExport.h"
#include "U_RPT.h"
#include "marquill/platform/AtomicFile.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/QtSurface.h"
#include "marquill/report/PReport.h"
#include "marquill/report/PReportItems.h"

#include "DesignerInternal.h"

namespace marquill::app {

using namespace designer_detail;

// ---------------------------------------------------------------------------------------
// Property ranges and texts.

namespace {

// The colours a layout may name, as the loader knows them.
constexpr const char* kColorIdents[] = {
    "clBlack",   "clMaroon",      "clGreen",      "clOlive",     "clNavy",
    "clPurple",  "clTeal",        "clGray",       "clSilver",    "clRed",
    "clLime",    "clYellow",      "clBlue",       "clFuchsia",   "clAqua",
    "clWhite",   "clNone",        "clDefault",    "clScrollBar", "clBackground",
    "clWindow",  "clWindowFrame", "clWindowText", "clHighlight", "clHighlightText",
    "clBtnFace", "clBtnShadow",   "clGrayText",   "clBtnText",   "clBtnHighlight"};
// The ones the colour box offers.
constexpr int kOfferedColors = 17;

}  // namespace

// Gives limits for integers, floats and date-times, and nullopt for the other kinds, which
// outOfRange in ParsePropertyText takes as nothing to check.
std::optional<TPropRange> PropertyRange(const TPropInfo& info) {
  // The ranges the loader holds a layout to, so that what is typed here loads again.
  if (info.Kind == TPropKind::Integer) {
    return TPropRange{static_cast<double>(info.MinValue), static_cast<double>(info.MaxValue)};
  }
  if (info.Kind == TPropKind::Float || info.Kind == TPropKind::DateTime) {
    return TPropRange{info.MinFloat, info.MaxFloat};
  }
  return std::nullopt;
}

// Sets either Value or Error, not both, and leaves the document alone, so the panel can call it on
// a keystroke as well as when an edit ends. Callers test Value to learn whether the text was
// accepted.
TPropParse ParsePropertyText(const TPropInfo& info, const QString& text) {
  TPropParse result;
  const QString t = text.trimmed();
  // Writes the message itself and returns true for a refusal, so a value is stored only when it
  // returns false. Both limits belong to the range: with 0 to 100, 100 passes and 101 is refused.
  auto outOfRange = [&](double value) {
    std::optional<TPropRange> range = PropertyRange(info);
    if (range && (value < range->Min || value > range->Max)) {
      result.Error = Tr("%1: enter a value from %2 to %3")
                         .arg(ShownName(info.Name))
                         .arg(range->Min)
                         .arg(range->Max);
      return true;
    }
    return false;
  };
  switch (info.Kind) {
    case TPropKind::Integer: {
      bool ok = false;
      const qlonglong v = t.toLongLong(&ok);
      if (!ok) {
        result.Error = Tr("enter a whole number");
      } else if (!outOfRange(static_cast<double>(v))) {
        result.Value = static_cast<std::int64_t>(v);
      }
      break;
    }
    case TPropKind::Float:
    case TPropKind::DateTime: {
      bool ok = false;
      const double v = t.toDouble(&ok);
      if (!ok || !std::isfinite(v)) {
        result.Error = Tr("enter a number");
      } else if (!outOfRange(v)) {
        // Rounded to what a float can hold, so the value handed on is the one such a property
        // keeps: 0.1 becomes about 0.1000000015, which PropertyText shows as 0.1 again.
        result.Value = info.SinglePrecision ? static_cast<double>(static_cast<float>(v)) : v;
      }
      break;
    }
    case TPropKind::Color: {
      const std::string ident = NameShownAs(kColorIdents, t);
      if (auto named = platform::IdentToColor(ident.empty() ? t.toStdString() : ident)) {
        result.Value = static_cast<std::int64_t>(*named);
      } else if (t.startsWith(u'$') && t.size() > 1 && t.size() <= 9) {
        // Up to eight hex digits may follow the $, which keeps the number within 32 bits:
        // $000000FF gives 255. With a character that is not a hex digit, ok is false and the error
        // below is set.
        bool ok = false;
        const qulonglong v = t.mid(1).toULongLong(&ok, 16);
        if (ok) result.Value = static_cast<std::int64_t>(static_cast<platform::TColor>(v));
      }
      if (!result.Value) result.Error = Tr("enter a colour such as clBlack or $00RRGGBB");
      break;
    }
    case TPropKind::String:
      result.Value = U(text);
      break;
    case TPropKind::Boolean:
      // Only the exact text true counts; other text gives false and no error. The panel's check
      // box does not come through here.
      result.Value = t == QStringLiteral("true");
      break;
    case TPropKind::Enumeration: {
      auto it = std::find(info.ValueNames.begin(), info.ValueNames.end(),
                          NameShownAs(info.ValueNames, t));
      if (it == info.ValueNames.end()) {
        result.Error = Tr("choose a value from the list");
      } else {
        result.Value = static_cast<std::int64_t>(it - info.ValueNames.begin());
      }
      break;
    }
    case TPropKind::Set:
      result.Error = Tr("this property cannot be changed here");
      break;
  }
  return result;
}

// Gives the text the panel shows and later compares with to see whether a field was edited. The
// variant must hold the type that goes with Kind, otherwise std::get throws.
QString PropertyText(const TPropInfo& info, const TPropValue& value) {
  switch (info.Kind) {
    case TPropKind::Integer:
      return QString::number(std::get<std::int64_t>(value));
    case TPropKind::Float:
    case TPropKind::DateTime:
      // Seven digits for a float and fifteen for a double hide the noise of binary storage, so a
      // float holding 0.1 shows as 0.1. The text can therefore be rounded.
      return QString::number(std::get<double>(value), 'g', info.SinglePrecision ? 7 : 15);
    case TPropKind::Boolean:
      return std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false");
    case TPropKind::String:
      return Q(std::get<std::u16string>(value));
    case TPropKind::Enumeration: {
      const auto i = std::get<std::int64_t>(value);
      if (i >= 0 && i < static_cast<std::int64_t>(info.ValueNames.size())) {
        return ShownName(info.ValueNames[static_cast<std::size_t>(i)]);
      }
      return QString::number(i);
    }
    case TPropKind::Color: {
      const auto c = static_cast<platform::TColor>(std::get<std::int64_t>(value));
      const std::string ident = platform::ColorToIdent(c);
      if (!ident.empty()) return ShownName(ident);
      // Padded to eight digits, so 255 becomes $000000FF, nine characters, the longest form
      // ParsePropertyText accepts.
      return QStringLiteral("$%1").arg(static_cast<quint32>(c), 8, 16, QLatin1Char('0')).toUpper();
    }
    case TPropKind::Set: {
      QStringList names;
      const auto bits = std::get<std::int64_t>(value);
      // Bit i stands for ValueNames[i]: a value of 5, binary 101, lists the first and the third
      // name. The limit of 63 keeps the shift within the 64-bit value and leaves out the sign bit.
      for (std::size_t i = 0; i < info.ValueNames.size() && i < 63; ++i) {
        if ((bits >> i) & 1) names << ShownName(info.ValueNames[i]);
      }
      return names.join(QStringLiteral(", "));
    }
  }
  return {};
}

// --- the property panel ----------------------------------------------------------------

TPropertyEditor::TPropertyEditor(TLayoutDocument& document, QWidget* parent)
    : QWidget(parent), FDocument(document) {
  setObjectName(QStringLiteral("PropertyPanel"));
  auto* panelLayout = new QVBoxLayout(this);
  FError = new QLabel;
  FError->setObjectName(QStringLiteral("PropertyError"));
  FError->setStyleSheet(QStringLiteral("color: #c00000"));
  FError->setWordWrap(true);
  panelLayout->addWidget(FError);
  Rebuild();
}

QString TPropertyEditor::ErrorText() const {
  return FError->text();
}

// Replaces the body of editors with one built from the current selection. The values are those of
// the first selected control at this moment, so later changes show only after another rebuild.
void TPropertyEditor::Rebuild() {
  const std::vector<TControl*>& selection = FDocument.Selection();
  if (FBody != nullptr) {
    // The editor whose signal led here may still be on the call stack; and hiding the
    // editors must not apply what one of them holds (its focus leaving) to the new tree.
    for (QObject* editor : FBody->findChildren<QObject*>()) {
      QObject::disconnect(editor, nullptr, this, nullptr);
    }
    FBody->hide();
    FBody->setParent(nullptr);  // out of the panel at once: no longer found in it
    FBody->deleteLater();
    FBody = nullptr;
  }
  FBody = new QWidget;
  FBody->setObjectName(QStringLiteral("PropertyBody"));
  auto* form = new QFormLayout(FBody);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, FBody);
  if (selection.empty()) {
    form->addRow(new QLabel(Tr("Nothing selected")));
    return;
  }
  TControl& c = *selection.front();
  form->addRow(Tr("Class"), new QLabel(ShownName(c.ClassName())));
  if (selection.size() > 1) {
    form->addRow(new QLabel(Tr("%1 selected (changes apply to all)").arg(selection.size())));
  }
  auto* name = new QLineEdit(Q(c.Name()));
  name->setObjectName(QStringLiteral("prop_Name"));
  name->setEnabled(selection.size() == 1);
  connect(name, &QLineEdit::editingFinished, this, [this, name] {
    // editingFinished also comes when the field merely loses focus, so an unchanged name is
    // dropped here. The selection is read again because it may differ from the one the field was
    // made for.
    const std::vector<TControl*>& now = FDocument.Selection();
    if (now.size() != 1 || U(name->text()) == now.front()->Name()) return;
    const QString error = FDocument.RenameSelected(U(name->text()));
    if (error.isEmpty()) {
      FError->clear();
    } else {
      FError->setText(error);
    }
  });
  form->addRow(Tr("Name"), name);

  const platform::TPropertyList list = platform::PublishedProperties(c);
  for (const TPropInfo& info : list.Items()) {
    const QString objectName = QStringLiteral("prop_") + QString::fromStdString(info.Name);
    const TPropValue value = info.Get(c);
    // info refers into list, which dies with this call, while the lambdas run later; they capture
    // copies of the name or of the whole info.
    const std::string propName = info.Name;
    QWidget* editor = nullptr;
    if (info.Kind == TPropKind::Boolean) {
      auto* box = new QCheckBox;
      box->setChecked(std::get<bool>(value));
      // Connected after setChecked, which could otherwise fire toggled and apply a value nobody
      // changed.
      connect(box, &QCheckBox::toggled, this, [this, propName](bool on) { Apply(propName, on); });
      editor = box;
    } else if (info.Kind == TPropKind::Enumeration) {
      auto* box = new QComboBox;
      for (const auto& n : info.ValueNames) box->addItem(ShownName(n));
      box->setCurrentIndex(static_cast<int>(std::get<std::int64_t>(value)));
      connect(box, &QComboBox::activated, this,
              [this, propName](int index) { Apply(propName, static_cast<std::int64_t>(index)); });
      editor = box;
    } else if (info.Kind == TPropKind::Set) {
      auto* line = new QLineEdit(PropertyText(info, value));
      line->setReadOnly(true);
      editor = line;
    } else {
      // Numbers, colours and texts are typed; each key checks the text at once.
      QLineEdit* line = nullptr;
      if (info.Kind == TPropKind::Color) {
        auto* box = new QComboBox;
        box->setEditable(true);
        for (int i = 0; i < kOfferedColors; ++i) {
          if (platform::IdentToColor(kColorIdents[i])) box->addItem(ShownName(kColorIdents[i]));
        }
        // Has to follow the filling: the first item added to an empty box becomes current and puts
        // its own text in the field.
        box->setEditText(PropertyText(info, value));
        line = box->lineEdit();
        // A pick from the list goes to the same editingFinished handler as typed text, so it is
        // parsed and applied there too.
        connect(box, &QComboBox::textActivated, line, &QLineEdit::editingFinished);
        editor = box;
      } else {
        line = new QLineEdit(PropertyText(info, value));
        editor = line;
      }
      // For a plain field this name is replaced further down, where editor and line are the same
      // object; only the line edit inside a colour box keeps it.
      line->setObjectName(objectName + QStringLiteral("_text"));
      const TPropInfo copy = info;
      // textEdited comes only from the user's editing, not from setText. It colours the field and
      // shows the error, but nothing is applied until editing ends.
      connect(line, &QLineEdit::textEdited, this, [this, copy, line](const QString& text) {
        const TPropParse parsed = ParsePropertyText(copy, text);
        line->setStyleSheet(parsed.Value ? QString() : QStringLiteral("background: #ffd0d0"));
        FError->setText(parsed.Error);
      });
      connect(line, &QLineEdit::editingFinished, this, [this, copy, line, value] {
        // Compares texts, not values, since the shown text may be rounded. A double of 1/3 shows
        // as 0.333333333333333; parsing that gives a slightly different number, so merely leaving
        // the field would change the property.
        if (line->text() == PropertyText(copy, value)) return;
        const TPropParse parsed = ParsePropertyText(copy, line->text());
        if (!parsed.Value) {
          // Refused: nothing changes and the text stays for the user to mend.
          FError->setText(parsed.Error);
          line->setStyleSheet(QStringLiteral("background: #ffd0d0"));
          return;
        }
        Apply(copy.Name, *parsed.Value);
      });
    }
    editor->setObjectName(objectName);
    // The shown name, and the one the layout file and the problem texts of the loader use.
    auto* label = new QLabel(ShownName(info.Name));
    label->setToolTip(QString::fromStdString(info.Name));
    label->setObjectName(objectName + QStringLiteral("_label"));
    form->addRow(label, editor);
  }
}

// Whatever text ApplyProperty returns replaces the message shown, so an empty one wipes an earlier
// error.
void TPropertyEditor::Apply(const std::string& name, const TPropValue& value) {
  FError->setText(FDocument.ApplyProperty(name, value));
}

}  // namespace marquill::app
