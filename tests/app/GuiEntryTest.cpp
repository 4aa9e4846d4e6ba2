// Entering and finding slips from the keyboard and the mouse on real widgets:
// where typed text lands, Tab, Enter and Esc, the navigator's keys, the
// filter box, going to a slip, sorting, exports' feedback and growing windows.
#include "GuiTestFixture.h"

namespace marquill::app {
namespace {

// A click on the current cell and then typing, at a clerk's pace: every key
// goes into that cell (the first key used to jump to another row and the
// rest landed there).
TEST_F(GuiTest, ReclickingACellThenTypingWritesThatCell) {
  TDBGrid* lines = f1->DBGrid2;
  ASSERT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
  QString third = Cell(lines, 2, 4);
  ClickCell(lines, 1, 4);
  ClickCell(lines, 1, 4);
  Type("15", 250);
  Key(Qt::Key_Return);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(Cell(lines, 1, 4), "15");
  EXPECT_EQ(Cell(lines, 2, 4), third);

  // A date typed on slip 2 goes onto slip 2.
  TDBGrid* slips = f1->DBGrid1;
  QString slip3 = Cell(slips, 2, 1);
  ClickCell(slips, 1, 1);
  ClickCell(slips, 1, 1);
  Type("2024/04/20", 250);
  Key(Qt::Key_Return);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");
  EXPECT_EQ(Cell(slips, 1, 1), "2024/04/20");
  EXPECT_EQ(Cell(slips, 2, 1), slip3);
  Key(Qt::Key_Return, Qt::ControlModifier);  // post
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsBrowse);
  auto stored = dm->ADOConnection1.SelectRows(
      u"SELECT 伝票番号 FROM T_伝票 WHERE 年月日 >= '2024-04-20'"
      u" AND 年月日 < '2024-04-21'");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0].AsString(), u"2");
}

// The navigator's buttons say where the current record is, whichever way it
// got there.
TEST_F(GuiTest, NavigatorFollowsAClickAndASingleLine) {
  TDBNavigator* nav = f1->DBNavigator1;
  auto states = [](TDBNavigator* n) {
    std::string s;
    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast})
      s += n->Button(b)->isEnabled() ? '1' : '0';
    return s;
  };
  EXPECT_EQ(states(nav), "0011");
  ClickCell(f1->DBGrid1, 1, 0);
  EXPECT_EQ(states(nav), "1111") << "slip 2";
  ClickCell(f1->DBGrid1, 4, 0);
  EXPECT_EQ(states(nav), "1100") << "the last slip";
  ClickCell(f1->DBGrid1, 0, 0);
  EXPECT_EQ(states(nav), "0011") << "back to the first by a click";
  Click(nav->Button(nbNext));
  EXPECT_EQ(states(nav), "1111");
  // Slip 5 with one of its two lines left: nowhere to go in the lines.
  dm->ADOConnection1.ExecSQL(
      u"DELETE FROM T_明細 WHERE 伝票明細ID = (SELECT max(伝票明細ID) FROM T_明細 WHERE 伝票番号 = "
      u"5)");
  ClickCell(f1->DBGrid1, 4, 0);
  ASSERT_EQ(f1->DBGrid2->model()->rowCount(), 1);
  EXPECT_EQ(states(f1->DBNavigator2), "0000") << "one line";
  ClickCell(f1->DBGrid1, 2, 0);
  ASSERT_EQ(f1->DBGrid2->model()->rowCount(), 0);
  EXPECT_EQ(states(f1->DBNavigator2), "0000") << "no lines";
}

// Tab leaves a grid for the window's next control, from a cell being typed
// in or not; it never moves to another record.
TEST_F(GuiTest, TabLeavesTheGridWithoutChangingTheRecord) {
  TDBGrid* slips = f1->DBGrid1;
  ClickCell(slips, 1, 2);
  Key(Qt::Key_F2);  // the customer's drop-down
  ASSERT_NE(qobject_cast<QComboBox*>(QApplication::focusWidget()), nullptr);
  Key(Qt::Key_Tab);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");
  EXPECT_FALSE(FocusIn(slips));
  EXPECT_TRUE(FocusIn(f1->DBGrid2));

  // A line typed in and left with Tab is written; the slip stays.
  TDBGrid* lines = f1->DBGrid2;
  ClickCell(lines, 0, 4);
  Type("7");
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);  // still only in the cell
  Key(Qt::Key_Tab);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Cell(lines, 0, 4), "7");
  // On to the navigator's buttons, which take the focus; Shift+Tab comes back.
  EXPECT_TRUE(FocusIn(f1->DBNavigator1));
  EXPECT_EQ(QApplication::focusWidget(), f1->DBNavigator1->Button(nbFirst));
  Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f1->DBNavigator1->Button(nbPrior));
  Key(Qt::Key_Space);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
  // At the first slip |◀ and ◀ are off: the focus went on to ▶.
  EXPECT_EQ(QApplication::focusWidget(), f1->DBNavigator1->Button(nbNext));
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), lines)
      << QApplication::focusWidget()->metaObject()->className() << " "
      << QApplication::focusWidget()->objectName().toStdString();
  // Ctrl+Tab out of a grid as well.
  Key(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_FALSE(FocusIn(lines));
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
}

// A slip with two lines entered with the keyboard alone: Ctrl+End, Ins,
// Enter from field to field, the arrow keys in the drop-downs, Esc.
TEST_F(GuiTest, ASlipWithTwoLinesFromTheKeyboardAlone) {
  ASSERT_TRUE(FocusIn(f1->DBGrid1)) << "the slips have the focus when the window opens";
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"5");
  Key(Qt::Key_Insert);
  ASSERT_EQ(dm->T_伝票.State(), TDataSetState::dsInsert);
  Key(Qt::Key_Return);  // to the first field that can be typed in: the date
  Type("2024/06/03");
  Key(Qt::Key_Return);  // to the customer
  PickWithArrows(Q(u"鈴木電機株式会社"));
  Key(Qt::Key_Return);  // the slip's last field: written, on to its lines
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsBrowse);
  ASSERT_EQ(dm->T_伝票伝票番号->AsString(), u"6");
  ASSERT_TRUE(FocusIn(f1->DBGrid2));
  EXPECT_EQ(f1->DBGrid2->model()->rowCount(), 0);

  Key(Qt::Key_Return);  // a first line, at its product
  ASSERT_EQ(dm->T_明細.State(), TDataSetState::dsInsert);
  PickWithArrows(Q(u"大学ノート　Ａ４"));
  Key(Qt::Key_Return);  // the price, filled in from the product
  Key(Qt::Key_Return);  // the quantity
  Type("3");
  Key(Qt::Key_Return);  // the line is written; a second begins
  ASSERT_TRUE(errors.empty()) << errors.front();
  PickWithArrows(Q(u"ボールペン（黒）"));
  Key(Qt::Key_Return);
  Type("95");  // a price of its own
  Key(Qt::Key_Return);
  Type("12");
  Key(Qt::Key_Return);
  ASSERT_TRUE(errors.empty()) << errors.front();
  // A third line has begun; Esc drops it.
  Key(Qt::Key_Escape);
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);

  auto slip = dm->ADOConnection1.SelectRows(
      u"SELECT T_伝票.年月日, TM_取引先.取引先名 FROM T_伝票 JOIN TM_取引先 ON"
      u" T_伝票.取引先ID = TM_取引先.取引先ID WHERE 伝票番号 = 6");
  ASSERT_EQ(slip.size(), 1u);
  EXPECT_EQ(slip[0][0].AsString().substr(0, 10), u"2024-06-03");
  EXPECT_EQ(slip[0][1].AsString(), u"鈴木電機株式会社");
  auto lines = dm->ADOConnection1.SelectRows(
      u"SELECT TM_商品.商品名, T_明細.価格, T_明細.数量 FROM T_明細 JOIN TM_商品 ON"
      u" T_明細.商品ID = TM_商品.商品ID WHERE 伝票番号 = 6 ORDER BY 伝票明細ID");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0][0].AsString(), u"大学ノート　Ａ４");
  EXPECT_EQ(lines[0][1].AsString(), u"1805000");  // money is kept in ten-thousandths
  EXPECT_EQ(lines[0][2].AsString(), u"3");
  EXPECT_EQ(lines[1][0].AsString(), u"ボールペン（黒）");
  EXPECT_EQ(lines[1][1].AsString(), u"950000");
  EXPECT_EQ(lines[1][2].AsString(), u"12");
}

// Esc drops the record's edit; each navigator action has its key, named in
// the button's tooltip.
TEST_F(GuiTest, EscCancelsTheRecordAndEveryActionHasItsKey) {
  TDBGrid* lines = f1->DBGrid2;
  QString before = Cell(lines, 0, 4);
  ClickCell(lines, 0, 3);
  Type("99");
  Key(Qt::Key_Return);  // written to the record, on to the quantity
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsEdit);
  Type("8");
  Key(Qt::Key_Escape);
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Cell(lines, 0, 4), before);
  EXPECT_NE(Cell(lines, 0, 3), "99");
  EXPECT_TRUE(FocusIn(lines));

  for (TDBNavigator* nav :
       {f1->DBNavigator1, f1->DBNavigator2, app->Form3->DBNavigator1, app->Form4->DBNavigator1}) {
    for (TNavigateBtn kind : nav->VisibleButtons()) {
      QAction* action = nav->Action(kind);
      ASSERT_NE(action, nullptr);
      ASSERT_FALSE(action->shortcut().isEmpty()) << kind;
      EXPECT_TRUE(nav->Button(kind)->toolTip().contains(
          action->shortcut().toString(QKeySequence::NativeText)))
          << nav->Button(kind)->toolTip().toStdString();
    }
  }
  // The keys work from the grid of the same data.
  ClickCell(f1->DBGrid1, 2, 0);
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");
  Key(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsEdit);
  Key(Qt::Key_Escape);
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);  // the other grid's keys are its own
}

// What the filter box over the slips takes, typed as a clerk types it.
TEST_F(GuiTest, TheFilterBoxShowsTheSlipsAskedFor) {
  struct Case {
    const char* name;
    const char16_t* typed;
    const char* slips;
  } cases[] = {
      {"a customer's name in part", u"鈴木", "3"},
      {"a word in several names", u"株式会社", "1,3"},
      {"a slip number", u"5", "5"},
      {"a full-width number", u"２", "2"},
      {"one day", u"2024/4/4", "4"},
      {"a day with hyphens", u"2024-04-02", "2"},
      {"a range of days", u"2024/4/1-2024/4/2", "1,2"},
      {"a range with a wave dash", u"2024/4/3～2024/4/30", "3,4,5"},
      {"from a day on", u"2024/4/4-", "4,5"},
      {"up to a day", u"-2024/4/1", "1"},
      {"words that must all match", u"2024/4/2-　株式", "3"},
      {"no such customer", u"無い会社", ""},
      {"nothing: every slip", u"", "1,2,3,4,5"},
  };
  for (const Case& c : cases) {
    QTest::mouseClick(f1->SlipFilter, Qt::LeftButton);
    QTest::keyClick(f1->SlipFilter, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f1->SlipFilter, Qt::Key_Delete);
    TypeText(Q(c.typed));
    Key(Qt::Key_Return);
    EXPECT_EQ(SlipNumbers(), c.slips) << c.name;
  }
  EXPECT_TRUE(errors.empty()) << errors.front();

  // Typing alone applies the filter after a moment.
  TypeText("3");
  for (int i = 0; i < 100 && SlipNumbers() != "3"; ++i) QTest::qWait(10);
  EXPECT_EQ(SlipNumbers(), "3");
}

// Ctrl+G asks for a slip number and goes there, past the filter if need be.
TEST_F(GuiTest, GoToASlipNumber) {
  QTest::mouseClick(f1->SlipFilter, Qt::LeftButton);
  TypeText(Q(u"鈴木"));
  Key(Qt::Key_Return);
  ASSERT_EQ(SlipNumbers(), "3");
  auto goTo = [&](const QString& number) {
    WhenModal([&, number](QWidget* modal) {
      ASSERT_TRUE(ModalHasFocus(modal));
      EXPECT_EQ(modal->objectName(), "GoToSlip");
      TypeText(number);
      Key(Qt::Key_Return);
    });
    Key(Qt::Key_G, Qt::ControlModifier);
    // The window manager's part again: the main window is active once more.
    f1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f1));
  };
  f1->DBGrid1->setFocus();
  goTo(Q(u"４"));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"4");
  EXPECT_EQ(SlipNumbers(), "1,2,3,4,5");  // the filter was cleared to show it
  EXPECT_TRUE(f1->SlipFilter->text().isEmpty());
  EXPECT_TRUE(FocusIn(f1->DBGrid1));
  goTo("99");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "伝票番号 99 の伝票はありません。");
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"4");
}

// A click on a column's title sorts by it; a second click the other way.
TEST_F(GuiTest, HeaderClicksSortTheRows) {
  TDBGrid* slips = f1->DBGrid1;
  auto clickHeader = [&](int column) {
    QHeaderView* h = slips->horizontalHeader();
    QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  };
  ClickCell(slips, 1, 0);                 // slip 2
  clickHeader(2);                         // by the customer's name shown (no customer first)
  EXPECT_EQ(SlipNumbers(), "4,5,2,1,3");  // 合同会社…, 有限会社…, 株式会社…, 鈴木…
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");  // still on the same slip
  EXPECT_EQ(slips->CurrentRow(), 2);
  clickHeader(2);
  EXPECT_EQ(SlipNumbers(), "3,1,2,5,4");
  clickHeader(0);
  EXPECT_EQ(SlipNumbers(), "1,2,3,4,5");
  clickHeader(0);
  EXPECT_EQ(SlipNumbers(), "5,4,3,2,1");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Money shows its thousands grouped and stands right; it is edited as typed.
TEST_F(GuiTest, MoneyIsGroupedAndRightAligned) {
  TDBGrid* lines = f1->DBGrid2;
  ClickCell(lines, 0, 3);
  Type("1234567.5");
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(lines, 0, 3), "1,234,567.5");
  EXPECT_EQ(lines->model()->index(0, 3).data(Qt::EditRole).toString(), "1234567.5");
  EXPECT_TRUE(lines->model()->index(0, 3).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
  EXPECT_EQ(Cell(lines, 1, 3), "120");
  EXPECT_EQ(Cell(lines, 9, 3), "0.1");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Cell(lines, 0, 3), "120");
}

// Every export says where it went, with or without a viewer; "save as"
// writes the selected slip where the user says.
TEST_F(GuiTest, ExportsSayWhereTheyWentAndSaveAs) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  ClickCell(f1->DBGrid1, 0, 1);
  Click(f1->B_MakePDF);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(f1->StatusLine->text().contains(QString::fromStdString(f1->LastExportFile())))
      << f1->StatusLine->text().toStdString();
  Click(f1->Button3);
  EXPECT_TRUE(f1->StatusLine->text().contains(QString::fromStdString(f1->LastExportFile())));

  fs::create_directories(dir + "/saved");
  std::string target = dir + "/saved/slip-one";
  ClickCell(f1->DBGrid1, 4, 1);
  WhenModal([&](QWidget* modal) {
    ASSERT_TRUE(ModalHasFocus(modal));
    EXPECT_EQ(modal->objectName(), "SaveSlipAs");
    auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), Q(u"伝票5.pdf"));  // offered
    name->selectAll();
    TypeText(QString::fromStdString(target));
    Key(Qt::Key_Return);
  });
  Click(f1->B_SaveAs);
  ASSERT_TRUE(errors.empty()) << errors.front();
  ASSERT_TRUE(fs::exists(target + ".pdf"));
  checks::ExpectSoundPdf(target + ".pdf");
  EXPECT_NE(checks::PageText(target + ".pdf", 1).find(Q(u"伝票番号：5").toStdString()),
            std::string::npos);
  EXPECT_EQ(f1->LastExportFile(), target + ".pdf");
  EXPECT_TRUE(f1->StatusLine->text().contains(QString::fromStdString(target + ".pdf")));

  // Cancelled: nothing written, nothing said.
  std::string before = f1->StatusLine->text().toStdString();
  WhenModal([&](QWidget* modal) {
    ASSERT_TRUE(ModalHasFocus(modal));
    Key(Qt::Key_Escape);
  });
  Click(f1->B_SaveAs);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(f1->StatusLine->text().toStdString(), before);
  // A file saved elsewhere stays when the application closes.
  app.reset();
  EXPECT_TRUE(fs::exists(target + ".pdf"));
}

// A new slip in a long list is shown where it lands after it is written.
TEST_F(GuiTest, ANewSlipInALongListIsScrolledIntoView) {
  for (int i = 0; i < 40; ++i) {
    dm->T_伝票.Append();
    dm->T_伝票年月日->SetAsString(u"2024/05/01");
    dm->T_伝票取引先ID->SetAsString(u"1");
    dm->T_伝票.Post();
  }
  TDBGrid* slips = f1->DBGrid1;
  slips->setFocus();
  Key(Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(slips->CurrentRow(), 0);
  Key(Qt::Key_Insert);
  Key(Qt::Key_Return);
  Type("2024/06/01");
  Key(Qt::Key_Return);
  PickWithArrows(Q(u"合同会社高橋フーズ"));
  Key(Qt::Key_Return);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"46");
  EXPECT_EQ(slips->CurrentRow(), 45);
  QRect shown = slips->visualRect(slips->model()->index(45, 0));
  EXPECT_TRUE(slips->viewport()->rect().contains(shown)) << shown.y();
}

// Enlarged windows give the room to their grids; controls keep to their
// corners; back at the first size everything is where it was.
TEST_F(GuiTest, WindowsGrowWithTheirGrids) {
  QRect grid1 = f1->DBGrid1->geometry(), grid2 = f1->DBGrid2->geometry();
  f1->resize(829, 803);
  QApplication::processEvents();
  EXPECT_EQ(f1->DBGrid1->geometry(), QRect(16, 40, 789, 230));
  EXPECT_EQ(f1->DBGrid2->geometry(), QRect(16, 315, 789, 442));
  EXPECT_EQ(f1->DBNavigator1->geometry(), QRect(612, 268, 192, 25));
  EXPECT_EQ(f1->DBNavigator2->geometry(), QRect(612, 755, 189, 25));
  EXPECT_EQ(f1->Button2->geometry(), QRect(705, 8, 100, 25));
  EXPECT_EQ(f1->B_MakePDF->geometry(), QRect(16, 269, 178, 25));
  // The lines' widest text column takes the new width.
  EXPECT_GT(f1->DBGrid2->columnWidth(2), 300);
  f1->resize(529, 503);
  QApplication::processEvents();
  EXPECT_EQ(f1->DBGrid1->geometry(), grid1);
  EXPECT_EQ(f1->DBGrid2->geometry(), grid2);
  EXPECT_EQ(f1->minimumSize(), QSize(529, 503));

  // The product master at its first size shows every column whole.
  WhenModal([&](QWidget*) {
    TDBGrid* g = app->Form4->DBGrid1;
    int last = g->model()->columnCount() - 1;
    EXPECT_LE(g->columnViewportPosition(last) + g->columnWidth(last), g->viewport()->width());
    app->Form4->resize(854, 591);
    QApplication::processEvents();
    EXPECT_EQ(g->geometry(), QRect(8, 8, 838, 485));
    EXPECT_EQ(app->Form4->Button1->geometry(), QRect(771, 530, 75, 25));
    app->Form4->resize(554, 291);
    Click(app->Form4->Button1);
  });
  Click(f1->Button2);
}

}  // namespace
}  // namespace marquill::app
