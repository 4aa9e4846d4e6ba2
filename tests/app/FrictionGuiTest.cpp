// A clerk's day without friction, through real events on the offscreen
// platform: Tab from field to field of a line, + straight into the new row,
// lookups sorted by what they show, messages that say what is wrong with a
// value or a filter, the listed slips counted and the selected one totalled,
// the invoice window without rates no line has, a line's delete question
// naming it, and postal codes in one form.
#include "GuiTestFixture.h"
#include "InvoicePanel.h"
#include "IssuerWindow.h"
#include "Unit3.h"

namespace marquill::app {
namespace {

// Tab and Shift+Tab go from field to field of the current line and leave the
// grid past its last (or first) field; Ctrl+Tab leaves at once.
TEST_F(GuiTest, TabMovesFromFieldToFieldWithinTheLine) {
  TDBGrid* lines = f1->DBGrid2;
  ClickCell(f1->DBGrid1, 0, 0);  // slip 1
  ClickCell(lines, 0, 2);        // 商品, no editor open
  Key(Qt::Key_Tab);
  EXPECT_TRUE(FocusIn(lines));
  EXPECT_EQ(lines->currentIndex().column(), 3);  // 価格
  EXPECT_EQ(lines->currentIndex().row(), 0);
  // Typing in 価格, Tab writes it and goes on typing in 数量.
  Type("9");
  ASSERT_NE(lines->OpenEditor(), nullptr);
  Key(Qt::Key_Tab);
  EXPECT_EQ(lines->currentIndex().column(), 4);
  ASSERT_NE(lines->OpenEditor(), nullptr) << "Tab from a cell being typed in opens the next one";
  EXPECT_EQ(Cell(lines, 0, 3), "9");
  Type("3");
  // Past the line's last field: out of the grid, the line written, the slip kept.
  Key(Qt::Key_Tab);
  EXPECT_FALSE(FocusIn(lines));
  EXPECT_TRUE(FocusIn(f1->DBNavigator1));
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
  auto rows = dm->ADOConnection1.SelectRows(
      u"SELECT 数量 FROM T_明細 WHERE 伝票番号 = 1 ORDER BY 伝票明細ID");
  EXPECT_EQ(rows[0][0].AsString(), u"3");

  // Shift+Tab back through the line's fields, and out before the first.
  ClickCell(lines, 1, 4);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(lines->currentIndex().column(), 3);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(lines->currentIndex().column(), 2);
  EXPECT_EQ(lines->currentIndex().row(), 1);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(FocusIn(f1->DBGrid1)) << "Shift+Tab before the first field leaves backwards";
  // Ctrl+Tab from the middle of a line leaves at once.
  ClickCell(lines, 1, 3);
  Key(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_FALSE(FocusIn(lines));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// After + the focus is in the new row's first field, so typing lands there.
TEST_F(GuiTest, PlusPutsTheFocusIntoTheNewRowsFirstField) {
  ClickCell(f1->DBGrid1, 3, 0);  // slip 4, three lines
  Click(f1->DBNavigator2->Button(nbInsert));
  ASSERT_EQ(dm->T_明細.State(), TDataSetState::dsInsert);
  auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
  ASSERT_NE(combo, nullptr) << "the product drop-down of the new line has the focus";
  EXPECT_TRUE(f1->DBGrid2->isAncestorOf(combo));
  Key(Qt::Key_Down);  // a product
  const QString chosen = combo->currentText();
  EXPECT_FALSE(chosen.isEmpty());
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(f1->DBGrid2, f1->DBGrid2->CurrentRow(), 2), chosen);
  Click(f1->DBNavigator2->Button(nbPost));
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_明細 WHERE 伝票番号 = 4"), 4);

  // The slips likewise: typing goes into the new slip's date.
  Click(f1->DBNavigator1->Button(nbInsert));
  ASSERT_EQ(dm->T_伝票.State(), TDataSetState::dsInsert);
  auto* date = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(date, nullptr);
  EXPECT_TRUE(f1->DBGrid1->isAncestorOf(date));
  EXPECT_EQ(f1->DBGrid1->currentIndex().column(), 1);
  Type("R6.6.1");
  EXPECT_EQ(date->text(), "R6.6.1");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A lookup column sorts by the names it shows, not by the keys behind them.
TEST_F(GuiTest, SortingALookupColumnSortsByTheNameShown) {
  ClickCell(f1->DBGrid1, 0, 0);  // slip 1: 23 lines of several products
  QHeaderView* h = f1->DBGrid2->horizontalHeader();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                    QPoint(h->sectionViewportPosition(2) + h->sectionSize(2) / 2, h->height() / 2));
  QApplication::processEvents();
  QStringList shown;
  for (int r = 0; r < f1->DBGrid2->model()->rowCount(); ++r) shown << Cell(f1->DBGrid2, r, 2);
  QStringList sorted = shown;
  std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return a.toStdU16String() < b.toStdU16String();
  });
  EXPECT_EQ(shown, sorted);
  EXPECT_NE(shown.front(), shown.back());
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// What a clerk types into a cell or the filter box, and what the window says:
// in Japanese, naming the column, and why a filter lists nothing.
TEST_F(GuiTest, TypedValuesAndFiltersSayWhatIsWrong) {
  ASSERT_TRUE(InstallTranslations(QLocale(QLocale::Japanese, QLocale::Japan)));
  struct Restore {
    ~Restore() { InstallTranslations(QLocale::c()); }
  } restore;
  struct Cell {
    const char* name;
    bool slip;  // the slip's date, or a line's field
    int column;
    const char16_t* typed;
    const char16_t* said;  // null: accepted, and the cell shows `shown`
    const char16_t* shown;
  };
  const Cell cells[] = {
      {"a day February lacks", true, 1, u"2024年2月30日", u"年月日: 2月30日はありません", nullptr},
      {"a day April lacks, in the era", true, 1, u"R6.4.31", u"年月日: 4月31日はありません",
       nullptr},
      {"not a date", true, 1, u"2024/4/x",
       u"年月日: 日付を 2024/04/05 や R6.4.5 の形で入力してください (2024/4/x)", nullptr},
      {"an era date", true, 1, u"R6.5.1", nullptr, u"2024/05/01"},
      {"not a number", false, 4, u"abc", u"数量: 整数を入力してください (abc)", nullptr},
      {"full-width digits", false, 4, u"１２", nullptr, u"12"},
      {"full-width money", false, 3, u"１，２００", nullptr, u"1,200"},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.name);
    errors.clear();
    ClickCell(f1->DBGrid1, 1, 0);  // slip 2
    TDBGrid* grid = c.slip ? f1->DBGrid1 : f1->DBGrid2;
    TypeInto(grid, c.slip ? 1 : 0, c.column, Q(c.typed));
    if (c.said != nullptr) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], platform::Utf16ToUtf8(c.said));
      Key(Qt::Key_Escape);  // the typed text dropped
    } else {
      EXPECT_TRUE(errors.empty()) << errors.front();
      EXPECT_EQ(this->Cell(grid, c.slip ? 1 : 0, c.column), Q(c.shown));
    }
    // Whatever is still being edited is dropped for the next case.
    QAbstractButton* cancel = (c.slip ? f1->DBNavigator1 : f1->DBNavigator2)->Button(nbCancel);
    if (cancel->isEnabled()) Click(cancel);
  }

  struct Filter {
    const char* name;
    const char16_t* typed;
    const char* slips;
    const char16_t* said;  // part of the line under the slips
  };
  const Filter filters[] = {
      {"an era day to a western one", u"R6.4.2-2024/4/5", "2,3,4,5", u"伝票 4 件（絞り込み中）"},
      {"a period ending before it begins", u"2024/4/5-2024/4/2", "",
       u"伝票 0 件 — 期間が逆です（2024/04/05 → 2024/04/02）"},
      {"a day February lacks", u"2024/2/30", "", u"伝票 0 件 — 2月30日はありません"},
      {"a period ending on such a day", u"2024/4/1-2024/4/31", "",
       u"伝票 0 件 — 4月31日はありません"},
      {"no such customer", u"無い会社", "",
       u"伝票 0 件 — 「無い会社」を名前に含む取引先はありません"},
      {"nothing: every slip", u"", "1,2,3,4,5", u"伝票 5 件　｜"},
  };
  for (const Filter& c : filters) {
    SCOPED_TRACE(c.name);
    QTest::mouseClick(f1->SlipFilter, Qt::LeftButton);
    QTest::keyClick(f1->SlipFilter, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f1->SlipFilter, Qt::Key_Delete);
    TypeText(Q(c.typed));
    Key(Qt::Key_Return);
    EXPECT_EQ(SlipNumbers(), c.slips);
    EXPECT_TRUE(f1->SlipInfoLine->text().contains(Q(c.said)))
        << f1->SlipInfoLine->text().toStdString();
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The main window counts the listed slips and totals the selected one from
// the lines it shows, saying so when one of them is not stored yet.
TEST_F(GuiTest, TheMainWindowTotalsTheSelectedSlip) {
  // The slip's lines as stored, read as the application's fields read them.
  auto total = [&](int slip) {
    platform::TDbQuery q(u"lines");
    q.SetConnection(&dm->ADOConnection1);
    q.SetSQL(u"SELECT 価格, 数量 FROM T_明細 WHERE 伝票番号 = " +
             platform::Utf8ToUtf16(std::to_string(slip)));
    TField& price = q.AddField(u"価格", platform::TFieldType::ftBCD, 4);
    price.SetPrecision(19);
    TField& quantity = q.AddField(u"数量", platform::TFieldType::ftInteger);
    q.Open();
    std::int64_t raw = 0;
    for (q.First(); !q.Eof(); q.Next()) raw += price.AsCurrency().Raw() * quantity.AsInteger();
    return Q(FormatYen(raw));
  };
  ClickCell(f1->DBGrid1, 0, 0);
  QString line = f1->SlipInfoLine->text();
  EXPECT_TRUE(line.startsWith(Q(u"伝票 5 件"))) << line.toStdString();
  EXPECT_TRUE(line.contains(Q(u"伝票 1：明細 23 行　合計 ") + total(1) + Q(u"円")))
      << line.toStdString();
  ClickCell(f1->DBGrid1, 2, 0);  // slip 3, no lines
  EXPECT_TRUE(f1->SlipInfoLine->text().contains(Q(u"伝票 3：明細 0 行　合計 0円")))
      << f1->SlipInfoLine->text().toStdString();
  ClickCell(f1->DBGrid1, 4, 0);  // slip 5: two lines
  const QString before = f1->SlipInfoLine->text();
  // A quantity typed and not yet written counts, marked as such.
  TypeInto(f1->DBGrid2, 1, 4, "7");  // the last line: Enter begins a new one
  Click(f1->DBNavigator2->Button(nbCancel));
  ClickCell(f1->DBGrid2, 0, 4);
  Type("5");
  f1->DBGrid2->CommitEdit();
  EXPECT_TRUE(f1->SlipInfoLine->text().contains(Q(u"（未保存の変更を含む）")))
      << f1->SlipInfoLine->text().toStdString();
  Click(f1->DBNavigator2->Button(nbPost));
  EXPECT_FALSE(f1->SlipInfoLine->text().contains(Q(u"未保存")));
  EXPECT_NE(f1->SlipInfoLine->text(), before);
  EXPECT_TRUE(f1->SlipInfoLine->text().contains(Q(u"合計 ") + total(5) + Q(u"円")))
      << f1->SlipInfoLine->text().toStdString();
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The invoice window shows only the rates the slip's lines have.
TEST_F(GuiTest, TheInvoiceWindowLeavesOutRatesNoLineHas) {
  ClickCell(f1->DBGrid1, 0, 0);
  Click(f1->B_Invoice);
  const QString tenOnly = f1->InvoicePanel()->TotalsLabel->text();
  EXPECT_TRUE(tenOnly.contains(Q(u"10%対象"))) << tenOnly.toStdString();
  EXPECT_FALSE(tenOnly.contains(Q(u"8%対象"))) << tenOnly.toStdString();
  dm->ADOConnection1.ExecSQL(
      u"UPDATE T_明細 SET 税率 = 8 WHERE 伝票明細ID = (SELECT min(伝票明細ID) FROM T_明細 WHERE "
      u"伝票番号 = 1)");
  f1->InvoicePanel()->UpdateTotals();
  const QString both = f1->InvoicePanel()->TotalsLabel->text();
  EXPECT_TRUE(both.contains(Q(u"10%対象"))) << both.toStdString();
  EXPECT_TRUE(both.contains(Q(u"8%対象"))) << both.toStdString();
  ClickCell(f1->DBGrid1, 2, 0);  // no lines: the total alone
  EXPECT_EQ(f1->InvoicePanel()->TotalsLabel->text(), Q(u"合計 0円"));
  f1->InvoiceWindow()->close();
}

// Deleting a line asks, naming its product and quantity; No keeps it.
TEST_F(GuiTest, TheDeleteQuestionForALineNamesItsProductAndQuantity) {
  ClickCell(f1->DBGrid1, 0, 0);
  ClickCell(f1->DBGrid2, 2, 4);
  const QString product = Cell(f1->DBGrid2, 2, 2), quantity = Cell(f1->DBGrid2, 2, 4);
  QString asked;
  AnswerBox(Qt::Key_N, [&](QMessageBox* box) { asked = box->text(); });
  Click(f1->DBNavigator2->Button(nbDelete));
  EXPECT_EQ(asked, QStringLiteral("Delete the line \"%1\", quantity %2?").arg(product, quantity));
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_明細 WHERE 伝票番号 = 1"), 23);
  AnswerBox(Qt::Key_Y);
  Click(f1->DBNavigator2->Button(nbDelete));
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_明細 WHERE 伝票番号 = 1"), 22);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST(PostalCode, IsNormalisedOrRefused) {
  struct Case {
    const char* name;
    const char16_t* typed;
    const char16_t* normal;  // null: refused
  };
  const Case cases[] = {
      {"plain", u"123-4567", u"123-4567"},
      {"full width", u"１２３－４５６７", u"123-4567"},
      {"without the hyphen", u"1234567", u"123-4567"},
      {"with the postal mark and blanks", u" 〒123ー4567　", u"123-4567"},
      {"empty", u"", u""},
      {"a letter", u"T123", nullptr},
      {"too short", u"123-456", nullptr},
      {"too long", u"123-45678", nullptr},
      {"the hyphen misplaced", u"1234-567", nullptr},
  };
  for (const Case& c : cases) {
    auto got = NormalisedPostalCode(c.typed);
    if (c.normal == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.name;
    } else {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(*got, c.normal) << c.name;
    }
  }
}

// 郵便番号 in the customer master and in 自社情報: normalised when saved, or refused.
TEST_F(GuiTest, PostalCodesAreNormalisedOrRefusedInBothWindows) {
  WhenModal([&](QWidget*) {
    TDBGrid* grid = app->Form3->DBGrid1;
    TypeInto(grid, 0, 2, Q(u"T123"));
    Click(app->Form3->DBNavigator1->Button(nbPost));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "取引先郵便番号: enter a postal code such as 123-4567 (T123)");
    TypeInto(grid, 0, 2, Q(u"１００－０００６"));
    AnswerBox(Qt::Key_Return);  // 閉じる asks; Enter is 保存
    Click(app->Form3->Button1);
  });
  Click(f1->Button1);
  EXPECT_EQ(errors.size(), 1u);
  auto rows =
      dm->ADOConnection1.SelectRows(u"SELECT 取引先郵便番号 FROM TM_取引先 ORDER BY 取引先ID");
  EXPECT_EQ(rows[0][0].AsString(), u"100-0006");

  TIssuerWindow window(*dm, f1);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.PostalCodeEdit->setFocus();
  window.PostalCodeEdit->selectAll();
  QTest::keyClicks(window.PostalCodeEdit, QStringLiteral("T123"));
  QTest::mouseClick(window.SaveButton, Qt::LeftButton);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "郵便番号: enter a postal code such as 123-4567 (T123)");
  EXPECT_TRUE(window.isVisible());
  window.PostalCodeEdit->selectAll();
  QInputMethodEvent commit;
  commit.setCommitString(Q(u"５３０－０００１"));
  QApplication::sendEvent(window.PostalCodeEdit, &commit);
  QTest::mouseClick(window.SaveButton, Qt::LeftButton);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(
      dm->ADOConnection1.SelectRows(u"SELECT 郵便番号 FROM TM_自社 WHERE ID = 1")[0][0].AsString(),
      u"530-0001");
}

}  // namespace
}  // namespace marquill::app
