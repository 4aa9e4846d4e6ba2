// The designer in the Japanese locale: the property panel shows published names and values
// in Japanese and takes them typed that way, while the layout file keeps the names code uses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QUndoStack>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "DesignCanvas.h"
#include "Designer.h"
#include "DesignerTestSupport.h"
#include "Messages.h"
#include "marquill/platform/Streaming.h"
#include "marquill/platform/Text.h"
#include "marquill/report/PReport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using namespace designer_test;
using platform::TControl;

QString Shown(const std::string& name) {
  return QCoreApplication::translate("DesignerNames", name.c_str());
}

class DesignerInJapanese : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InstallTranslations(QLocale(QLocale::Japanese, QLocale::Japan)));
    const std::string dir = test::OutputDir(
        std::string("DesignerJa_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    file = dir + "/U_RPT.layout";
    fs::copy_file(kSlipLayout, file, fs::copy_options::overwrite_existing);
    window = std::make_unique<TDesignerWindow>(file);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    canvas = window->Canvas();
  }
  void TearDown() override {
    window->UndoStack().setClean();
    window.reset();
    InstallTranslations(QLocale::c());
  }
  QPoint Middle(const char16_t* name) const {
    auto& c = dynamic_cast<TControl&>(*window->Root().FindComponent(name));
    const platform::TRect r = window->PageRect(c);
    return window->ToCanvas({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }
  template <class W>
  W* Editor(const QString& name) const {
    return window->PropertyPanel()->findChild<W*>(name);
  }
  // Typed as keys, or committed by the input method as Japanese is.
  void Type(QLineEdit* line, const QString& text) {
    line->setFocus();
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; })) {
      QTest::keyClicks(line, text);
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(line, &commit);
    }
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents();
  }

  std::string file;
  std::unique_ptr<TDesignerWindow> window;
  QWidget* canvas = nullptr;
};

// Every name the panel can show has its Japanese text: the properties, the values of
// enumerations and sets, the colours the loader knows and the class of each item of the
// shipped slip layout and of the palette.
TEST_F(DesignerInJapanese, EveryPublishedNameHasItsJapaneseText) {
  std::vector<const platform::TComponent*> components;
  std::vector<std::unique_ptr<platform::TComponent>> palette;
  for (const char* cls : {"TPRLayoutPanel", "TPRLabel", "TPRRect", "TPRLine", "TPRImage",
                          "TPRWrapLabel", "TPRPageNumber", "TPRSummary", "TPRGridPanel"}) {
    palette.push_back(platform::CreateComponentByClassName(cls));
    ASSERT_NE(palette.back(), nullptr) << cls;
    components.push_back(palette.back().get());
  }
  std::function<void(const platform::TComponent&)> walk = [&](const platform::TComponent& c) {
    components.push_back(&c);
    for (int i = 0; i < c.ComponentCount(); ++i) walk(c.Components(i));
  };
  const std::size_t fromPalette = components.size();
  walk(window->Root());
  // The classes the canvas can select: the palette's and what lies on the page.
  auto selectable = [&](std::size_t i) {
    if (i < fromPalette) return true;
    if (components[i]->ClassName() == "TPRChildPanel") return false;  // selects its grid panel
    for (auto* t = dynamic_cast<const TControl*>(components[i]); t != nullptr; t = t->Parent()) {
      if (t == &window->Page()) return true;
    }
    return false;
  };
  std::set<std::string> missing;
  auto check = [&](const std::string& name) {
    if (Shown(name) == QString::fromStdString(name)) missing.insert(name);
  };
  for (std::size_t i = 0; i < components.size(); ++i) {
    const platform::TComponent* c = components[i];
    if (selectable(i)) check(c->ClassName());
    const platform::TPropertyList list = platform::PublishedProperties(*c);
    for (const platform::TPropInfo& info : list.Items()) {
      check(info.Name);
      for (const std::string& v : info.ValueNames) check(v);
    }
  }
  for (const char* colour : {"clBlack", "clRed", "clNone", "clWindow", "clBtnFace"}) {
    check(colour);
  }
  std::string list;
  for (const std::string& m : missing) list += m + " ";
  EXPECT_TRUE(missing.empty()) << list;
}

// A label clicked on the canvas: its rows and values read in Japanese; a colour and an
// alignment chosen by their Japanese names store clRed and taRightJustify; a refused value
// and the problem of an item off the page say so in Japanese.
TEST_F(DesignerInJapanese, ThePanelShowsAndTakesJapaneseNamesTheFileKeepsItsOwn) {
  QTest::mouseClick(canvas, Qt::LeftButton, {}, Middle(u"PRL_Date"));
  ASSERT_EQ(window->Selection().size(), 1u);
  auto label = [&](const char* property) {
    auto* l = Editor<QLabel>(QStringLiteral("prop_%1_label").arg(QLatin1String(property)));
    return l != nullptr ? l->text() : QStringLiteral("<missing>");
  };
  EXPECT_EQ(label("FontName"), QStringLiteral("フォント"));
  EXPECT_EQ(label("Left"), QStringLiteral("左位置"));
  EXPECT_EQ(Editor<QLabel>(QStringLiteral("prop_Left_label"))->toolTip(), QStringLiteral("Left"));
  auto* font = Editor<QComboBox>(QStringLiteral("prop_FontName"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->currentText(),
            QString::fromStdString(Prop(window->Root(), u"PRL_Date", "FontName")));
  EXPECT_FALSE(font->currentText().startsWith(QStringLiteral("fn")))
      << font->currentText().toStdString();
  EXPECT_TRUE(font->findText(QStringLiteral("ゴシック")) >= 0);
  EXPECT_TRUE(font->findText(QStringLiteral("fnGothic")) < 0);

  auto* colour = Editor<QComboBox>(QStringLiteral("prop_FontColor"));
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->currentText(), QStringLiteral("黒"));
  Type(colour->lineEdit(), QStringLiteral("赤"));
  std::string saved = platform::SaveLayoutToString(window->Root());
  EXPECT_NE(saved.find("\"FontColor\": \"clRed\""), std::string::npos);
  EXPECT_EQ(saved.find("赤"), std::string::npos);

  auto* align = Editor<QComboBox>(QStringLiteral("prop_Alignment"));
  ASSERT_NE(align, nullptr);
  align->setFocus();
  const int right = align->findText(QStringLiteral("右揃え"));
  ASSERT_GE(right, 0);
  while (align->currentIndex() < right) QTest::keyClick(align, Qt::Key_Down);
  while (align->currentIndex() > right) QTest::keyClick(align, Qt::Key_Up);
  QApplication::processEvents();
  saved = platform::SaveLayoutToString(window->Root());
  EXPECT_NE(saved.find("\"Alignment\": \"taRightJustify\""), std::string::npos);

  auto* size = Editor<QLineEdit>(QStringLiteral("prop_FontSize"));
  ASSERT_NE(size, nullptr);
  Type(size, QStringLiteral("500"));
  auto* error = window->findChild<QLabel*>(QStringLiteral("PropertyError"));
  EXPECT_TRUE(error->text().startsWith(QStringLiteral("文字サイズ は")))
      << error->text().toStdString();

  QApplication::processEvents();
  window->grab().toImage().save(
      QString::fromStdString(fs::path(file).parent_path().string() + "/panel_ja_before.png"));

  // Dragged off the right edge: the problem list says where, in Japanese.
  const QPoint from = Middle(u"PRL_Date");
  QTest::mousePress(canvas, Qt::LeftButton, {}, from);
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(canvas, from + QPoint(50 * i, 0));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(200, 0));
  ASSERT_EQ(window->Problems().size(), 1);
  EXPECT_TRUE(window->Problems()[0].startsWith(QStringLiteral("PRL_Date: ページの外にあります")))
      << window->Problems()[0].toStdString();
  ASSERT_GE(window->ProblemList()->count(), 1);
  EXPECT_TRUE(window->ProblemList()->item(0)->text().contains(QStringLiteral("ページの外")));
  QApplication::processEvents();
  QImage shot = window->grab().toImage();
  shot.save(QString::fromStdString(fs::path(file).parent_path().string() + "/panel_ja.png"));
}

}  // namespace
}  // namespace marquill::app
