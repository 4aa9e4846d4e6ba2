// TForm1's slip list: the filter box, Ctrl+G to a slip number, the line counting the slips listed.
#include <QDate>
#include <QInputDialog>
#include <QRegularExpression>

#include <stdexcept>

#include "Unit1.h"
#include "marquill/data/TypedInput.h"
#include "marquill/platform/DateTime.h"
#include "marquill/platform/Text.h"

namespace marquill::app {

using platform::TDataSetState;

namespace {

// Digits, slashes, hyphens and blanks as a Japanese input method may type
// them (full width), made plain.
QString Narrowed(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    char16_t u = c.unicode();
    if (u >= u'０' && u <= u'９') {
      out += QChar(u'0' + (u - u'０'));
    } else if (u == u'／') {
      out += u'/';
    } else if (u == u'－' || u == u'‐' || u == u'−') {
      out += u'-';
    } else if (u == u'　') {
      out += u' ';
    } else {
      out += c;
    }
  }
  return out;
}

bool AllDigits(const QString& s) {
  return !s.isEmpty() &&
         std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A day as a clerk types it: 2024/4/5, 2024-04-05, 2024年4月5日, R6.4.5;
// an invalid date otherwise.
QDate ParseDay(const QString& s) {
  auto d = platform::ParseTypedDate(s.toStdU16String());
  if (!d) return {};
  const platform::DateTimeParts p = platform::DecodeDateTime(*d);
  return QDate(p.year, p.month, p.day);
}

std::u16string DayLiteral(QDate d) {
  return u"'" + d.toString(QStringLiteral("yyyy/MM/dd")).toStdU16String() + u"'";
}

// Why a word of the date's shape is no day ("2月30日はありません"); empty
// when it is not of that shape.
QString NoSuchDay(const QString& word) {
  if (auto missing = platform::MissingTypedDay(word.toStdU16String())) {
    return QStringLiteral("%1月%2日はありません").arg(missing->first).arg(missing->second);
  }
  return {};
}

// A day or a range of days as a filter on 年月日; empty when `word` is
// neither. `problem` says why a range or a day cannot match anything.
std::u16string DateCondition(const QString& word, QString& problem) {
  auto range = [&](QDate from, QDate to) {
    if (from.isValid() && to.isValid() && from > to) {
      // Short enough for the line under the slips; the filter box shows the words.
      problem = Q(u"期間が逆です（") + from.toString(QStringLiteral("yyyy/MM/dd")) + Q(u" → ") +
                to.toString(QStringLiteral("yyyy/MM/dd")) + Q(u"）");
    }
    std::u16string c;
    if (from.isValid()) c = u"年月日>=" + DayLiteral(from);
    if (to.isValid()) c += (c.empty() ? u"" : u" and ") + (u"年月日<" + DayLiteral(to.addDays(1)));
    return c;
  };
  if (QDate d = ParseDay(word); d.isValid()) return range(d, d);
  // A range: the first separator with a date (or nothing) on either side.
  for (qsizetype i = 0; i < word.size(); ++i) {
    QChar c = word[i];
    if (c != u'-' && c != u'~' && c != u'～') continue;
    QString left = word.left(i), right = word.mid(i + 1);
    QDate from = ParseDay(left), to = ParseDay(right);
    if ((left.isEmpty() || from.isValid()) && (right.isEmpty() || to.isValid()) &&
        (from.isValid() || to.isValid())) {
      return range(from, to);
    }
  }
  // A day its month lacks, alone or at either end of a range.
  problem = NoSuchDay(word);
  for (qsizetype i = 0; i < word.size() && problem.isEmpty(); ++i) {
    QChar c = word[i];
    if (c != u'-' && c != u'~' && c != u'～') continue;
    problem = NoSuchDay(word.left(i));
    if (problem.isEmpty()) problem = NoSuchDay(word.mid(i + 1));
  }
  return problem.isEmpty() ? std::u16string() : u"伝票番号<0";
}

}  // namespace

void TForm1::UpdateSlipInfo() {
  if (DataModule1 == nullptr || EditableDataSets().empty()) return;
  TDbTable& slips = DataModule1->T_伝票;
  TDbTable& lines = DataModule1->T_明細;
  if (!slips.Active()) {
    SlipInfoLine->clear();
    return;
  }
  QString text = QStringLiteral("伝票 %1 件").arg(slips.RecordCount());
  if (!FFilterProblem.isEmpty()) {
    text += Q(u" — ") + FFilterProblem;
  } else if (slips.Filtered()) {
    text += Q(u"（絞り込み中）");
  }
  const std::u16string number = DataModule1->T_伝票伝票番号->AsString();
  if (!number.empty() && lines.Active()) {
    // The lines as shown: a line being edited counts with what was typed,
    // and the total says so.
    std::int64_t total = 0;
    for (int r = 0; r < lines.RecordCount(); ++r) {
      const platform::TVariant price = DataModule1->T_明細価格->ValueAt(r);
      const platform::TVariant count = DataModule1->T_明細数量->ValueAt(r);
      if (price.IsNull() || count.IsNull()) continue;
      total += price.AsCurrency().Raw() * count.AsInteger();
    }
    const bool pending =
        lines.State() != TDataSetState::dsBrowse && lines.Modified() && lines.RecordCount() > 0;
    text +=
        QStringLiteral("　｜　伝票 %1：明細 %2 行　合計 ").arg(Q(number)).arg(lines.RecordCount()) +
        Q(FormatYen(total) + u"円") + (pending ? Q(u"（未保存の変更を含む）") : QString());
  }
  SlipInfoLine->setText(text);
  SlipInfoLine->setToolTip(FFilterProblem);
}

void TForm1::ApplySlipFilter() {
  FFilterTimer.stop();
  if (DataModule1 == nullptr) return;
  TDbTable& slips = DataModule1->T_伝票;
  if (!slips.Active()) return;
  TSlipFilter read = ReadSlipFilter(SlipFilter->text(), DataModule1->TM_取引先);
  if (!DBGrid1->CommitEdit()) return;  // a refused value is being corrected
  FFilterProblem = read.problem;
  if (read.expression.empty()) {
    slips.SetFiltered(false);
    slips.SetFilter({});
  } else {
    slips.SetFilter(read.expression);
    slips.SetFiltered(true);
  }
  UpdateSlipInfo();
}

bool TForm1::GoToSlipNumber(const std::u16string& typed) {
  QString plain = Narrowed(Q(typed)).trimmed();
  if (!AllDigits(plain) || DataModule1 == nullptr) return false;
  std::u16string number = QString::number(plain.toLongLong()).toStdU16String();
  TDbTable& slips = DataModule1->T_伝票;
  auto find = [&] {
    for (int r = 0; r < slips.RecordCount(); ++r) {
      if (DataModule1->SlipNumberAt(r) == number) return r;
    }
    return -1;
  };
  if (!DBGrid1->CommitEdit()) return true;  // a refused value is being corrected
  int row = find();
  if (row < 0 && slips.Filtered()) {
    SlipFilter->clear();
    ApplySlipFilter();
    row = find();
  }
  if (row < 0) return false;
  slips.SetRecNo(row + 1);
  DBGrid1->setFocus();
  return true;
}

void TForm1::GoToSlip() {
  QInputDialog dialog(this);
  dialog.setObjectName(QStringLiteral("GoToSlip"));
  dialog.setWindowTitle(Q(u"伝票番号へ移動"));
  dialog.setLabelText(Q(u"伝票番号："));
  dialog.setInputMode(QInputDialog::TextInput);
  if (dialog.exec() != QDialog::Accepted) return;
  std::u16string typed = dialog.textValue().trimmed().toStdU16String();
  if (typed.empty()) return;
  if (!GoToSlipNumber(typed)) {
    std::string shown = platform::Utf16ToUtf8(typed);
    throw std::runtime_error("伝票番号 " + shown + " の伝票はありません。");
  }
}

TSlipFilter ReadSlipFilter(const QString& typed, const TDbDataSet& customers) {
  QStringList words =
      Narrowed(typed).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  TSlipFilter out;
  for (const QString& word : words) {
    std::u16string condition;
    QString problem;
    if (AllDigits(word)) {
      condition = u"伝票番号=" + QString::number(word.toLongLong()).toStdU16String();
    } else if (std::u16string dates = DateCondition(word, problem); !dates.empty()) {
      condition = dates;
    } else {
      // Part of a customer's name: the customers who have it.
      TField* id = customers.FindField(u"取引先ID");
      TField* name = customers.FindField(u"取引先名");
      std::u16string ids;
      if (id != nullptr && name != nullptr && customers.Active()) {
        for (int r = 0; r < customers.RecordCount(); ++r) {
          if (!Q(name->TextAt(r)).contains(word, Qt::CaseInsensitive)) continue;
          ids += (ids.empty() ? u"" : u" or ") + (u"取引先ID=" + id->TextAt(r));
        }
      }
      // No such customer: no slip.
      if (ids.empty()) problem = Q(u"「") + word + Q(u"」を名前に含む取引先はありません");
      condition = ids.empty() ? u"伝票番号<0" : u"(" + ids + u")";
    }
    if (out.problem.isEmpty()) out.problem = problem;
    out.expression += (out.expression.empty() ? u"" : u" and ") + condition;
  }
  return out;
}

std::u16string SlipFilterExpression(const QString& typed, const TDbDataSet& customers) {
  return ReadSlipFilter(typed, customers).expression;
}

}  // namespace marquill::app
