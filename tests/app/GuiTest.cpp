// The windows worked as a user works them, on real widgets (the offscreen
// platform under CTest; the screenshot test also runs under Xvfb).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "Application.h"
#include "DemoData.h"
#include "GuiTestFixture.h"
#include "Messages.h"
#include "PdfChecks.h"
#include "QtTestApplication.h"
#include "marquill/platform/DateTime.h"
#include "marquill/platform/Text.h"
#include "marquill/qt/ErrorReport.h"
#include "marquill/qt/Forms.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

class QtEnvironment : public test::QtTestApplication {
 public:
  void SetUp() override {
    // Never start a viewer from a test.
    setenv("MARQUILL_NO_VIEWER", "1", 1);
    QtTestApplication::SetUp();
  }
};
[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

TEST_F(GuiTest, WindowsHaveTheirControlsCaptionsPlacesAndTabOrder) {
  EXPECT_EQ(f1->windowTitle(), Q(u"伝票入力"));
  EXPECT_EQ(f1->size(), QSize(529, 503));
  struct Place {
    QWidget* widget;
    QRect geometry;
    QString caption;
  };
  std::vector<Place> places = {
      {f1->DBGrid1, {16, 40, 489, 130}, {}},
      {f1->DBGrid2, {16, 215, 489, 242}, {}},
      {f1->DBNavigator1, {312, 168, 192, 25}, {}},
      {f1->DBNavigator2, {312, 455, 189, 25}, {}},
      {f1->Button1, {288, 8, 100, 25}, Q(u"取引先マスタ編集")},
      {f1->Button2, {405, 8, 100, 25}, Q(u"商品マスタ編集")},
      {f1->B_MakePDF, {16, 169, 178, 25}, Q(u"選択している伝票をPDFに")},
      {f1->Button3, {200, 169, 106, 25}, Q(u"全伝票をPDFに")},
      {app->Form3->DBGrid1, {8, 8, 679, 129}, {}},
      {app->Form3->DBNavigator1, {480, 135, 200, 25}, {}},
      {app->Form3->Button1, {612, 174, 75, 25}, Q(u"閉じる")},
      {app->Form4->Button1, {471, 230, 75, 25}, Q(u"閉じる")},
      {app->Form4->DBGrid1, {8, 8, 538, 185}, {}},
      {app->Form4->DBNavigator1, {354, 191, 192, 25}, {}},
  };
  for (const auto& p : places) {
    EXPECT_EQ(p.widget->geometry(), p.geometry) << p.widget->objectName().toStdString();
    if (auto* b = qobject_cast<QPushButton*>(p.widget)) {
      EXPECT_EQ(b->text(), p.caption);
    }
  }
  // Tab order of the main window.
  std::vector<QWidget*> order = {f1->DBGrid1, f1->DBGrid2, f1->DBNavigator1, f1->DBNavigator2,
                                 f1->Button1, f1->Button2, f1->B_MakePDF,    f1->Button3};
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    // The next widget that Tab reaches, past the control's own parts.
    QWidget* next = order[i]->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus) || order[i]->isAncestorOf(next)) {
      next = next->nextInFocusChain();
    }
    EXPECT_EQ(next, order[i + 1]) << i;
  }
  // Column titles are the fields' labels (a looked-up name reads as what it
  // is, not as the field behind it); navigators have exactly their buttons.
  auto titles = [](TDBGrid* g) {
    QStringList t;
    for (int c = 0; c < g->model()->columnCount(); ++c) {
      t << g->model()->headerData(c, Qt::Horizontal).toString();
    }
    return t.join(",");
  };
  EXPECT_EQ(titles(f1->DBGrid1), Q(u"伝票番号,年月日,取引先"));
  EXPECT_EQ(titles(f1->DBGrid2), Q(u"伝票番号,伝票明細ID,商品,価格,数量"));
  EXPECT_EQ(titles(app->Form3->DBGrid1), Q(u"取引先ID,取引先名,取引先郵便番号,取引先住所"));
  // 税率 joined the product table for invoices.
  EXPECT_EQ(titles(app->Form4->DBGrid1), Q(u"商品ID,商品番号,商品名,標準価格,税率"));
  EXPECT_EQ(f1->DBGrid1->columnWidth(2), 257);
  EXPECT_EQ(f1->DBGrid2->columnWidth(3), 64);
  // Every navigator can delete (slips with their lines, customers and
  // products only while no slip uses them).
  using B = std::vector<TNavigateBtn>;
  B nine = {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel};
  EXPECT_EQ(f1->DBNavigator1->VisibleButtons(), nine);
  EXPECT_EQ(f1->DBNavigator2->VisibleButtons(), nine);
  EXPECT_EQ(app->Form3->DBNavigator1->VisibleButtons(), nine);
  EXPECT_EQ(app->Form4->DBNavigator1->VisibleButtons(), nine);
  EXPECT_EQ(f1->DBNavigator1->findChildren<QAbstractButton*>().size(), 9);
  // Fonts and the master windows' frames.
  // Fonts: the system's Japanese UI face at its normal size in every
  // window (11 pixels was too small for kanji), rows tall enough for it.
  for (QWidget* w : {static_cast<QWidget*>(f1), static_cast<QWidget*>(app->Form3.get()),
                     static_cast<QWidget*>(app->Form4.get())}) {
    QFontInfo shown(w->font());
    EXPECT_GE(shown.pixelSize(), 12) << w->objectName().toStdString();
    EXPECT_TRUE(QFontDatabase::writingSystems(shown.family()).contains(QFontDatabase::Japanese))
        << shown.family().toStdString();
    EXPECT_EQ(w->font(), UiFont());
  }
  for (TDBGrid* g : {f1->DBGrid1, f1->DBGrid2, app->Form3->DBGrid1, app->Form4->DBGrid1}) {
    EXPECT_GE(g->verticalHeader()->defaultSectionSize(), QFontMetrics(g->font()).height() + 4);
  }
  EXPECT_EQ(app->Form3->size(), QSize(695, 223));
  EXPECT_EQ(app->Form4->size(), QSize(554, 291));
  EXPECT_EQ(app->Form3->windowTitle(), Q(u"取引先マスタ"));
  EXPECT_EQ(app->Form4->windowTitle(), Q(u"商品マスタ"));
  EXPECT_FALSE(app->Form3->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(app->Form4->isVisible());
}

TEST_F(GuiTest, AddASlipAndALineChooseAProductAndPost) {
  TDBGrid* slips = f1->DBGrid1;
  TDBGrid* lines = f1->DBGrid2;
  ASSERT_EQ(slips->model()->rowCount(), 5);
  Click(f1->DBNavigator1->Button(nbLast));
  Click(f1->DBNavigator1->Button(nbInsert));
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsInsert);
  int row = slips->CurrentRow();
  EXPECT_EQ(slips->model()->headerData(row, Qt::Vertical).toString(), "*");
  TypeInto(slips, row, 1, "2024/05/01");
  ChooseInLookup(slips, row, 2, Q(u"鈴木電機株式会社"));
  EXPECT_EQ(Cell(slips, row, 2), Q(u"鈴木電機株式会社"));
  Click(f1->DBNavigator1->Button(nbPost));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsBrowse);
  ASSERT_EQ(slips->model()->rowCount(), 6);
  row = slips->CurrentRow();
  EXPECT_EQ(Cell(slips, row, 0), "6");  // the database's number, shown after the refresh
  EXPECT_EQ(Cell(slips, row, 1), "2024/05/01");
  EXPECT_EQ(lines->model()->rowCount(), 0);

  // A line for the new slip: choosing the product fills in price and quantity.
  lines->setFocus();
  Click(f1->DBNavigator2->Button(nbInsert));
  ChooseInLookup(lines, 0, 2, Q(u"大学ノート　Ａ４"));
  EXPECT_EQ(Cell(lines, 0, 3), "180.5");
  EXPECT_EQ(Cell(lines, 0, 4), "1");
  EXPECT_EQ(Cell(lines, 0, 0), "6");  // the slip's number
  TypeInto(lines, 0, 4, "4");
  // Enter after the line's last field wrote the line and began the next;
  // ✕ drops that untouched one.
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsInsert);
  EXPECT_EQ(lines->model()->rowCount(), 2);
  Click(f1->DBNavigator2->Button(nbCancel));
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_EQ(lines->model()->rowCount(), 1);
  EXPECT_FALSE(Cell(lines, 0, 1).isEmpty());  // 伝票明細ID
  EXPECT_EQ(Cell(lines, 0, 4), "4");

  // Leaving the detail grid while a line is edited posts it.
  TypeInto(lines, 0, 3, "175");
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsEdit);
  slips->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(dm->ADOConnection1.SelectRows(u"SELECT count(*) FROM T_明細 WHERE 伝票番号 = 6")[0][0],
            platform::TVariant(1));

  // The slip grid moves the detail grid along.
  ClickCell(slips, 0, 0);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"1");
  EXPECT_EQ(lines->model()->rowCount(), 23);
}

TEST_F(GuiTest, ExportsAndTheirFailuresAndCloseRemovesTheFiles) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  // The selected slip of 23 lines: pages 1, 2 and 3, the third with 3 rows.
  ClickCell(f1->DBGrid1, 0, 1);
  Click(f1->B_MakePDF);
  ASSERT_TRUE(errors.empty()) << errors.front();
  std::string slip1 = f1->LastExportFile();
  ASSERT_TRUE(fs::exists(slip1));
  EXPECT_EQ(fs::path(slip1).parent_path(), fs::path(dir) / "PDF_Files");
  checks::ExpectSoundPdf(slip1);
  ASSERT_EQ(checks::PageCount(checks::QpdfJson(slip1)), 3);
  for (int page = 1; page <= 3; ++page) {
    EXPECT_EQ(checks::LastLine(checks::PageText(slip1, page)), std::to_string(page));
  }
  EXPECT_EQ(checks::ProductNumbers(checks::PageText(slip1, 3)).size(), 3u);
  EXPECT_NE(checks::FirstPageContent(slip1).find("456 794.8 Td"), std::string::npos);

  // All slips, through the progress dialog.
  bool sawProgress = false;
  QTimer::singleShot(
      0, [&] { sawProgress = f1->findChild<QProgressDialog*>("ExportProgress") != nullptr; });
  Click(f1->Button3);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(sawProgress);
  std::string all = f1->LastExportFile();
  checks::ExpectSoundPdf(all);
  auto json = checks::QpdfJson(all);
  EXPECT_EQ(checks::PageCount(json), 6);
  EXPECT_EQ(checks::Bookmarks(json),
            "2024/04/01:株式会社山田商事@1;2024/04/02:有限会社佐藤製作所@4;2024/04/04:@5;"
            "2024/04/05 14:30:00:合同会社高橋フーズ@6;");
  EXPECT_EQ(checks::Catalog(json)["/PageMode"], "/UseOutlines");
  EXPECT_EQ(checks::Catalog(json)["/OpenAction"][1], "/Fit");
  EXPECT_EQ(checks::Catalog(json)["/OpenAction"][0], json["pages"][0]["object"]);

  // A slip without lines: a clear message; then another slip exports.
  ClickCell(f1->DBGrid1, 2, 0);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"3");
  Click(f1->B_MakePDF);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "この伝票には明細がありません。 (SaveToStream --there is no document to save.)");
  EXPECT_EQ(f1->LastExportFile(), all);
  ClickCell(f1->DBGrid1, 4, 0);
  Click(f1->B_MakePDF);
  EXPECT_EQ(errors.size(), 1u);
  std::string slip5 = f1->LastExportFile();
  EXPECT_NE(slip5, all);
  EXPECT_NE(checks::PageText(slip5, 1).find(Q(u"伝票番号：5").toStdString()), std::string::npos);
  EXPECT_EQ(ExportedFiles().size(), 3u);

  // Cancelling the all-slips export leaves no file and no message.
  QTimer::singleShot(0, [&] {
    if (auto* p = f1->findChild<QProgressDialog*>("ExportProgress")) p->cancel();
  });
  Click(f1->Button3);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(ExportedFiles().size(), 3u);
  EXPECT_FALSE(dm->ADOQ_Slip.Active());

  // Closing the application removes every exported file, and only those.
  test::WriteFile(dir + "/PDF_Files/.hidden.pdf", "x");
  test::WriteFile(dir + "/PDF_Files/notes.txt", "x");
  test::WriteFile(dir + "/PDF_Files/OLD.PDF", "x");
  fs::create_directories(dir + "/PDF_Files/folder.pdf");
  // What exports killed outright left: a temporary of a process that is
  // gone, and one of an earlier version, older than this process.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  test::WriteFile(dir + "/PDF_Files/.marquill-" + std::to_string(gone) + "-00000000deadbeef.tmp",
                  "x");
  test::WriteFile(dir + "/PDF_Files/.0A1B2C3D.pdf.123456789.tmp", "x");
  fs::last_write_time(dir + "/PDF_Files/.0A1B2C3D.pdf.123456789.tmp",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  f1->close();
  app.reset();
  std::vector<std::string> left;
  for (const auto& f : ExportedFiles()) left.push_back(fs::path(f).filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".hidden.pdf", "folder.pdf", "notes.txt"}));
}

// The setting export/embedFonts makes both buttons write the modern
// profile: every font embedded, the text the same.
TEST_F(GuiTest, TheEmbedFontsSettingChoosesTheModernProfile) {
  MARQUILL_REQUIRE_TOOL("pdffonts");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  // This test's own settings file, in its folder.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir));
  {
    QSettings settings;
    settings.setValue(QStringLiteral("export/embedFonts"), true);
  }
  Click(f1->Button3);
  ASSERT_TRUE(errors.empty()) << errors.front();
  const std::string all = f1->LastExportFile();
  checks::ExpectSoundPdf(all);
  const auto fonts = test::Run("pdffonts " + test::Quote(all));
  EXPECT_NE(fonts.output.find("+IPAGothic"), std::string::npos) << fonts.output;
  EXPECT_EQ(fonts.output.find(" no "), std::string::npos) << fonts.output;
  EXPECT_NE(checks::PageText(all, 6).find(Q(u"合同会社高橋フーズ").toStdString()),
            std::string::npos);

  {
    QSettings settings;
    settings.setValue(QStringLiteral("export/embedFonts"), false);
  }
  ClickCell(f1->DBGrid1, 0, 1);
  Click(f1->B_MakePDF);
  ASSERT_TRUE(errors.empty()) << errors.front();
  const auto named = test::Run("pdffonts " + test::Quote(f1->LastExportFile()));
  EXPECT_NE(named.output.find("MS-Gothic"), std::string::npos) << named.output;
}

TEST_F(GuiTest, MasterWindowsAreModalAndTheirChangesShow) {
  // The customer master: rename the first customer and close.
  ClickCell(f1->DBGrid1, 0, 0);
  bool wasModal = false;
  WhenModal([&](QWidget* modal) {
    wasModal = modal == app->Form3.get();
    TDBGrid* grid = app->Form3->DBGrid1;
    TypeInto(grid, 0, 1, Q(u"株式会社山田商店"));
    EXPECT_EQ(dm->TM_取引先.State(), TDataSetState::dsEdit);
    AnswerBox(Qt::Key_Return);  // 閉じる asks; Enter is 保存
    Click(app->Form3->Button1);
  });
  Click(f1->Button1);
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(app->Form3->isVisible());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(Cell(f1->DBGrid1, 0, 2), Q(u"株式会社山田商店"));

  // The product master: rename a product; the detail grid's lookup follows.
  wasModal = false;
  WhenModal([&](QWidget* modal) {
    wasModal = modal == app->Form4.get();
    TypeInto(app->Form4->DBGrid1, 0, 2, Q(u"ボールペン（青）"));
    AnswerBox(Qt::Key_Return);
    Click(app->Form4->Button1);
  });
  Click(f1->Button2);
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(app->Form4->isVisible());
  EXPECT_EQ(Cell(f1->DBGrid2, 0, 2), Q(u"ボールペン（青）"));

  // A post that fails (here refused before it is written) keeps the window
  // open and the record in edit.
  dm->TM_商品.BeforePost = [](platform::TDbDataSet&) {
    throw platform::EDatabaseError("TM_商品: the database refused the record");
  };
  WhenModal([&](QWidget*) {
    TypeInto(app->Form4->DBGrid1, 0, 1, "A-1009");
    AnswerBox(Qt::Key_Return);
    Click(app->Form4->Button1);
    EXPECT_TRUE(app->Form4->isVisible());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "TM_商品: the database refused the record");
    EXPECT_EQ(dm->TM_商品.State(), TDataSetState::dsEdit);
    dm->TM_商品.BeforePost = nullptr;
    AnswerBox(Qt::Key_Return);
    Click(app->Form4->Button1);
  });
  Click(f1->Button2);
  EXPECT_FALSE(app->Form4->isVisible());
}

QColor PixelAt(QWidget* w, QPoint p) {
  return w->grab().toImage().pixelColor(p);
}

TEST_F(GuiTest, CurrentRowIsAquaAndItsFocusedCellBlue) {
  TDBGrid* grid = f1->DBGrid1;
  ClickCell(grid, 1, 1);
  grid->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(grid->hasFocus());
  auto inside = [&](int row, int column) {
    QRect r = grid->visualRect(grid->model()->index(row, column));
    // A point of the cell's background, clear of its text.
    return grid->viewport()->mapTo(grid, QPoint(r.right() - 2, r.top() + 2));
  };
  EXPECT_EQ(PixelAt(grid, inside(1, 1)), QColor(0, 0, 255));    // focused cell
  EXPECT_EQ(PixelAt(grid, inside(1, 0)), QColor(0, 255, 255));  // rest of the row
  EXPECT_EQ(PixelAt(grid, inside(1, 2)), QColor(0, 255, 255));
  EXPECT_EQ(PixelAt(grid, inside(0, 1)), QColor(255, 255, 255));  // other rows
  // Without the focus the whole row is aqua; the detail grid does the same.
  f1->DBGrid2->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(PixelAt(grid, inside(1, 1)), QColor(0, 255, 255));
  QRect r = f1->DBGrid2->visualRect(f1->DBGrid2->currentIndex());
  EXPECT_EQ(PixelAt(f1->DBGrid2, f1->DBGrid2->viewport()->mapTo(
                                     f1->DBGrid2, QPoint(r.right() - 2, r.top() + 2))),
            QColor(0, 0, 255));
}

// A cell of the grid as the window's image shows it, cut from a grab of the whole window.
QImage CellInWindowImage(const QImage& window, QWidget* top, TDBGrid* grid, int row, int column) {
  const QRect cell = grid->visualRect(grid->model()->index(row, column));
  return window.copy(QRect(grid->viewport()->mapTo(top, cell.topLeft()), cell.size()));
}

// What a cell of `grid` looks like when it shows `text` on `background`: the text as a
// person reads it, drawn with the grid's font, margins and the column's alignment.
QImage CellShowing(TDBGrid* grid, int column, QSize size, QColor background, const QString& text,
                   QImage::Format format) {
  QImage image(size, format);
  image.fill(background);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.setFont(grid->font());
  const auto align = static_cast<Qt::Alignment>(
      grid->model()->data(grid->model()->index(0, column), Qt::TextAlignmentRole).toInt());
  const QRect inner = QRect(QPoint(0, 0), size).adjusted(2, 0, -2, 0);
  painter.drawText(inner, static_cast<int>(align),
                   painter.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
  return image;
}

// How many pixels of `area` in `image` differ from the colour of its top-left pixel.
int InkPixels(const QImage& image, QRect area) {
  const QRgb background = image.pixel(area.topLeft());
  int ink = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) ink += image.pixel(x, y) != background;
  }
  return ink;
}

TEST_F(GuiTest, Screenshots) {
  // Under Xvfb (and offscreen) with the Japanese captions and grid contents.
  ClickCell(f1->DBGrid1, 0, 1);
  QApplication::processEvents();
  std::string platform = QApplication::platformName().toStdString();
  std::string out = test::OutputDir("Screenshots-" + platform);
  const QImage shot = f1->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(out + "/Form1-" + platform + ".png")));
  // What a person sees in it: every slip's row of the slip grid carries text, the rows
  // below the last slip are empty, and the first slip's customer cell shows the demo's
  // first customer, pixel for pixel as the grid's font draws the name on the current
  // row's aqua.
  TDBGrid* slips = f1->DBGrid1;
  const int rows = slips->model()->rowCount();
  ASSERT_EQ(rows, 5);
  for (int row = 0; row < rows; ++row) {
    const QImage cell = CellInWindowImage(shot, f1, slips, row, 1);
    EXPECT_GT(InkPixels(cell, cell.rect()), 20) << "the date of row " << row << " is blank";
  }
  const QRect lastRow = slips->visualRect(slips->model()->index(rows - 1, 0));
  const QRect below(slips->viewport()->mapTo(f1, QPoint(0, lastRow.bottom() + 2)),
                    QSize(slips->viewport()->width(), lastRow.height()));
  if (below.bottom() < slips->viewport()->mapTo(f1, slips->viewport()->rect().bottomLeft()).y()) {
    EXPECT_EQ(InkPixels(shot, below), 0) << "a row is drawn below the last slip";
  }
  const QImage customer = CellInWindowImage(shot, f1, slips, 0, 2);
  const QColor aqua = customer.pixelColor(0, 0);
  EXPECT_EQ(aqua, QColor(0, 255, 255));
  auto showing = [&](std::u16string_view name) {
    return CellShowing(slips, 2, customer.size(), aqua, Q(name), customer.format());
  };
  EXPECT_EQ(customer, showing(u"株式会社山田商事")) << "the first customer's name is not shown";
  EXPECT_NE(customer, showing(u"有限会社佐藤製作所"));  // the comparison tells names apart
  EXPECT_NE(customer, showing(u""));
  // Enlarged: the grids take the room, the buttons keep to their corners.
  f1->resize(900, 760);
  QApplication::processEvents();
  ASSERT_TRUE(
      f1->grab().save(QString::fromStdString(out + "/Form1-" + platform + "-enlarged.png")));
  for (QDialog* form :
       {static_cast<QDialog*>(app->Form3.get()), static_cast<QDialog*>(app->Form4.get())}) {
    std::string base = out + "/" + form->objectName().toStdString() + "-" + platform;
    WhenModal([form, base](QWidget*) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
      EXPECT_TRUE(form->grab().save(QString::fromStdString(base + ".png")));
      QSize first = form->size();
      form->resize(first.width() + 300, first.height() + 250);
      QApplication::processEvents();
      EXPECT_TRUE(form->grab().save(QString::fromStdString(base + "-enlarged.png")));
      form->resize(first);
      QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    Click(form == app->Form3.get() ? f1->Button1 : f1->Button2);
    EXPECT_TRUE(fs::exists(base + ".png")) << base;
    EXPECT_TRUE(fs::exists(base + "-enlarged.png")) << base;
  }
}

TEST_F(GuiTest, ARefusedValueKeepsTheTypedTextAndSaysWhatIsWanted) {
  TDBGrid* lines = f1->DBGrid2;
  ClickCell(f1->DBGrid1, 0, 0);
  std::u16string id = dm->T_明細伝票明細ID->TextAt(1);
  auto stored = [&] {
    return dm->ADOConnection1.SelectRows(u"SELECT 数量 FROM T_明細 WHERE 伝票明細ID = ?",
                                         {platform::TVariant(id)})[0][0];
  };
  platform::TVariant before = stored();
  auto* editor = qobject_cast<QLineEdit*>(DoubleClickCell(lines, 1, 4));
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "abc");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "数量: enter a whole number (abc)");
  // Still there with what was typed, the focus in it, the record untouched.
  EXPECT_EQ(lines->OpenEditor(), editor);
  EXPECT_EQ(editor->text(), "abc");
  EXPECT_EQ(QApplication::focusWidget(), editor);
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsEdit);
  EXPECT_FALSE(dm->T_明細.Modified());
  // Clicking another line neither leaves the cell nor says it twice.
  ClickCell(lines, 3, 4);
  EXPECT_EQ(lines->currentIndex().row(), 1);
  EXPECT_EQ(lines->OpenEditor(), editor);
  EXPECT_EQ(errors.size(), 1u);
  // Corrected with full-width digits, as an input method commits them.
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QInputMethodEvent commit;
  commit.setCommitString(Q(u"１２"));
  QApplication::sendEvent(editor, &commit);
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(errors.size(), 1u);
  // Taken: Enter after the line's last field wrote it and moved on to the
  // next line's product; Esc leaves that.
  EXPECT_NE(lines->OpenEditor(), nullptr);
  EXPECT_EQ(lines->currentIndex().row(), 2);
  QTest::keyClick(lines->OpenEditor(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(lines->OpenEditor(), nullptr);
  EXPECT_EQ(stored(), platform::TVariant(12));
  // Esc drops a refused text.
  editor = qobject_cast<QLineEdit*>(DoubleClickCell(lines, 1, 4));
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "x");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(errors.size(), 2u);
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(lines->OpenEditor(), nullptr);
  EXPECT_EQ(Cell(lines, 1, 4), "12");
  // A navigator button says it again and does nothing; ✕ drops the text.
  editor = qobject_cast<QLineEdit*>(DoubleClickCell(lines, 1, 3));
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "y");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(errors.size(), 3u);
  Click(f1->DBNavigator2->Button(nbNext));
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[3], errors[2]);
  EXPECT_EQ(dm->T_明細.RecNo(), 2);
  Click(f1->DBNavigator2->Button(nbCancel));
  EXPECT_EQ(lines->OpenEditor(), nullptr);
  EXPECT_EQ(errors.size(), 4u);

  // Moving to another slip with a refused text open drops it: it never
  // lands in a line of the slip moved to.
  editor = qobject_cast<QLineEdit*>(DoubleClickCell(lines, 1, 4));
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "77x");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(errors.size(), 5u);
  ClickCell(f1->DBGrid1, 1, 0);
  EXPECT_EQ(dm->T_伝票伝票番号->AsString(), u"2");
  EXPECT_EQ(lines->OpenEditor(), nullptr);
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_明細 WHERE 数量 = 77"), 0);
  EXPECT_EQ(errors.size(), 5u);
  (void)before;
}

TEST_F(GuiTest, ANewSlipIsDatedTodayAndASlipOrLineMissingWhatItNeedsIsRefused) {
  TDBGrid* slips = f1->DBGrid1;
  Click(f1->DBNavigator1->Button(nbInsert));
  int row = slips->CurrentRow();
  platform::DateTimeParts today = platform::DecodeDateTime(platform::Now());
  EXPECT_EQ(Cell(slips, row, 1),
            QString::asprintf("%04d/%02d/%02d", today.year, today.month, today.day));
  Click(f1->DBNavigator1->Button(nbPost));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "取引先: choose one");
  EXPECT_EQ(dm->T_伝票.State(), TDataSetState::dsInsert);
  // The customer chosen with the keyboard in the drop-down, then posted.
  auto* combo = qobject_cast<QComboBox*>(DoubleClickCell(slips, row, 2));
  ASSERT_NE(combo, nullptr);
  QTest::keyClick(combo, Qt::Key_Down);
  QApplication::processEvents();
  Click(f1->DBNavigator1->Button(nbPost));
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_伝票"), 6);

  // A line without a product, and one with a quantity of 0.
  Click(f1->DBNavigator2->Button(nbInsert));
  Click(f1->DBNavigator2->Button(nbPost));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "商品: choose one");
  combo = qobject_cast<QComboBox*>(DoubleClickCell(f1->DBGrid2, 0, 2));
  ASSERT_NE(combo, nullptr);
  QTest::keyClick(combo, Qt::Key_Down);
  QApplication::processEvents();
  auto* editor = qobject_cast<QLineEdit*>(DoubleClickCell(f1->DBGrid2, 0, 4));
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "0");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  // Enter after the line's last field writes it: refused there already.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[2], "数量: enter 1 or more (0)");
  Click(f1->DBNavigator2->Button(nbPost));
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[3], "数量: enter 1 or more (0)");
  EXPECT_EQ(dm->T_明細.State(), TDataSetState::dsInsert);
  EXPECT_EQ(Cell(f1->DBGrid2, 0, 4), "0");  // kept for correcting
}

TEST_F(GuiTest, DeletingASlipAsksNamingItAndOnlyYesDeletes) {
  ClickCell(f1->DBGrid1, 1, 0);
  ASSERT_EQ(dm->T_伝票伝票番号->AsString(), u"2");
  QString asked;
  bool noIsDefault = false;
  AnswerBox(Qt::Key_Return, [&](QMessageBox* box) {
    asked = box->text();
    noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
  });
  Click(f1->DBNavigator1->Button(nbDelete));
  EXPECT_EQ(asked, Q(u"Delete slip 2 (2024/04/02 有限会社佐藤製作所) and its 10 line(s)?"));
  EXPECT_TRUE(noIsDefault);
  AnswerBox(Qt::Key_Escape);
  Click(f1->DBNavigator1->Button(nbDelete));
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_伝票"), 5);
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_明細 WHERE 伝票番号 = 2"), 10);

  AnswerBox(Qt::Key_Y);
  Click(f1->DBNavigator1->Button(nbDelete));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_伝票"), 4);
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_明細 WHERE 伝票番号 = 2"), 0);
  EXPECT_EQ(f1->DBGrid1->model()->rowCount(), 4);
  EXPECT_EQ(Cell(f1->DBGrid1, 1, 0), "3");
}

TEST_F(GuiTest, MastersInUseAreNotDeletedOthersAreAfterAsking) {
  QString asked;
  WhenModal([&](QWidget*) {
    TDBGrid* grid = app->Form3->DBGrid1;
    TDBNavigator* nav = app->Form3->DBNavigator1;
    ClickCell(grid, 0, 1);
    Click(nav->Button(nbDelete));  // refused at once: nothing is asked
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "The customer \"株式会社山田商事\" cannot be deleted: 1 slip(s) use it.");
    Click(nav->Button(nbInsert));
    auto* editor = qobject_cast<QLineEdit*>(DoubleClickCell(grid, grid->CurrentRow(), 1));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "Mistake");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    Click(nav->Button(nbPost));
    EXPECT_EQ(Count(u"SELECT count(*) FROM TM_取引先"), 5);
    AnswerBox(Qt::Key_Y, [&](QMessageBox* box) { asked = box->text(); });
    Click(nav->Button(nbDelete));
    EXPECT_EQ(Count(u"SELECT count(*) FROM TM_取引先"), 4);
    Click(app->Form3->Button1);
  });
  Click(f1->Button1);
  EXPECT_EQ(asked, "Delete the customer \"Mistake\"?");
  EXPECT_EQ(errors.size(), 1u);

  WhenModal([&](QWidget*) {
    ClickCell(app->Form4->DBGrid1, 0, 1);
    Click(app->Form4->DBNavigator1->Button(nbDelete));
    Click(app->Form4->Button1);
  });
  Click(f1->Button2);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(
      errors[1],
      Q(u"The product \"ボールペン（黒）\" cannot be deleted: 2 slip(s) use it.").toStdString());
  EXPECT_EQ(Count(u"SELECT count(*) FROM TM_商品"), 10);
}

// The same windows with the Japanese translation loaded, as on a ja_JP desktop.
class JapaneseGuiTest : public GuiTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InstallTranslations(QLocale(QLocale::Japanese, QLocale::Japan)));
    GuiTest::SetUp();
  }
  void TearDown() override {
    GuiTest::TearDown();
    InstallTranslations(QLocale::c());
  }
};

TEST_F(JapaneseGuiTest, TooltipsQuestionsAndMessagesAreJapanese) {
  EXPECT_EQ(f1->DBNavigator1->Button(nbFirst)->toolTip(), Q(u"先頭のレコード (Ctrl+Home)"));
  EXPECT_EQ(f1->DBNavigator2->Button(nbDelete)->toolTip(), Q(u"レコードを削除 (Ctrl+Del)"));
  EXPECT_EQ(f1->Button1->text(), Q(u"取引先マスタ編集"));  // the captions as they are
  ClickCell(f1->DBGrid1, 1, 0);
  QString asked, no;
  // A folder of its own: the screenshot test empties its folder when it
  // starts, and the two may run at the same time.
  std::string shot =
      test::OutputDir("DeleteQuestion-" + QApplication::platformName().toStdString()) +
      "/DeleteQuestion-ja.png";
  AnswerBox(Qt::Key_Return, [&](QMessageBox* box) {
    asked = box->text();
    no = box->button(QMessageBox::No)->text();
    box->grab().save(QString::fromStdString(shot));
  });
  Click(f1->DBNavigator1->Button(nbDelete));
  EXPECT_EQ(asked, Q(u"伝票番号 2（2024/04/02 有限会社佐藤製作所）と明細 10 行を削除しますか？"));
  EXPECT_TRUE(no.contains(Q(u"いいえ"))) << no.toStdString();
  EXPECT_EQ(Count(u"SELECT count(*) FROM T_伝票"), 5);

  auto* editor = qobject_cast<QLineEdit*>(DoubleClickCell(f1->DBGrid2, 0, 4));
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "abc");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], Q(u"数量: 整数を入力してください (abc)").toStdString());
}

TEST_F(GuiTest, TooltipsInTheCLocaleAreTheSourceTexts) {
  // Each with its key.
  EXPECT_EQ(f1->DBNavigator1->Button(nbFirst)->toolTip(), "First record (Ctrl+Home)");
  EXPECT_EQ(f1->DBNavigator1->Button(nbDelete)->toolTip(), "Delete record (Ctrl+Del)");
}

}  // namespace
// A read snapshot whose end fails in its destructor cannot raise: the clerk
// is told all the same, and the connection refuses to write until it is sound.
TEST_F(GuiTest, AFailedTransactionEndTheDataLayerCouldNotRaiseIsShown) {
  platform::TDbConnection& connection = dm->ADOConnection1;
  connection.SetTransactionEndFault(
      [](std::string_view) { return std::optional<std::string>("the disk refused it"); });
  { platform::TDbReadSnapshot snapshot(connection); }
  connection.SetTransactionEndFault(nullptr);
  ASSERT_TRUE(errors.empty()) << "shown from inside the destructor";
  QApplication::processEvents();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("the disk refused it"), std::string::npos) << errors.back();
}

}  // namespace marquill::app
