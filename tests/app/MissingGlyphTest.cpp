// Characters a face lacks: in the modern profile they are drawn from an installed face
// that has them (the Noto CJK fonts), embedded like the rest; a character no font has is
// told on stderr and in the window, naming the slip and the character; the default
// profile tells, and writes what it always wrote. Checked with poppler's pdffonts and
// pdftotext on the files the command line and the window write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "QtTestApplication.h"
#include "Unit1.h"
#include "Unit2.h"
#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

// Registering in a namespace-scope initializer puts the environment in place before the tests run.
// gtest takes ownership of it, so nothing here deletes it; the pointer exists just to hold the
// initializer.
[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new test::QtTestApplication);

const char* const kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// One export and what must be seen of it afterwards: said and notSaid are pieces of text sought in
// the command's mixed output, while notoEmbedded and extracted are checked on the PDF itself.
struct GlyphCase {
  const char* name;
  std::u16string customer;  // the name of the customer of slips 1 and 6
  std::string options;      // of the export
  bool notoEmbedded;        // the fallback face is in the file, embedded
  std::string extracted;    // what pdftotext gives for the name
  std::vector<std::string> said, notSaid;
};

class MissingGlyphTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::OutputDir(std::string("MissingGlyph_") +
                          testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Both output streams come back in one string, so warnings and the other messages can be sought
  // in the same place. args goes into the shell line as it is, so a caller quotes the paths inside
  // it.
  test::CommandResult Run(const std::string& db, const std::string& args) {
    return test::Run("MARQUILL_NO_VIEWER=1 " + test::Quote(MARQUILL_EXE) + " --database " +
                     test::Quote(db) + " " + args + " 2>&1");
  }
  std::string Demo(const std::string& name, const std::u16string& customer) {
    const std::string db = dir + "/" + name + ".db";
    std::filesystem::remove(db);
    EXPECT_EQ(Run(db, "init --demo --invoices").exitCode, 0);
    platform::TDbConnection connection;
    connection.SetConnectionString(platform::Utf8ToUtf16(db));
    connection.Open();
    connection.ExecSQL(u"UPDATE TM_取引先 SET 取引先名 = '" + customer + u"' WHERE 取引先ID = 1");
    return db;
  }
  std::string dir;
};

TEST_F(MissingGlyphTest, ALackingFaceFallsBackOrTheCharacterIsToldWithItsSlip) {
  MARQUILL_REQUIRE_TOOL("pdffonts");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  if (!std::filesystem::exists(kNoto)) GTEST_SKIP() << "fonts-noto-cjk is not installed";
  // 𠮷 is U+20BB7, beyond 16 bits, so customer holds it as the pair D842 DFB7, while the warnings
  // are sought with its full code point. The cases with --embed-fonts expect their characters back
  // from pdftotext; those without expect 〓 in place of 𠮷.
  const std::vector<GlyphCase> cases = {
      {"a character the IPA face lacks is drawn from Noto, embedded",
       u"㈱𠮷野商店",
       "--slip 6 --embed-fonts",
       true,
       "㈱𠮷野商店",
       {},
       {"warning"}},
      {"the invoice layout draws it the same way",
       u"㈱𠮷野商店",
       "--slip 6 --layout invoice --embed-fonts",
       true,
       "㈱𠮷野商店",
       {},
       {"U+20BB7"}},
      {"a document whose faces have every character holds no fallback",
       u"株式会社吉野商店",
       "--slip 6 --embed-fonts",
       false,
       "株式会社吉野商店",
       {},
       {"warning"}},
      {"a character no font has is told, naming the slip",
       u"山田\U00010480商事",
       "--slip 6 --embed-fonts",
       false,
       "山田\U00010480商事",
       {"warning: 伝票番号 6:", "「\U00010480」(U+10480)", "slip 6"},
       {}},
      {"the default profile embeds nothing and tells of what prints as 〓",
       u"㈱𠮷野商店",
       "--slip 6",
       false,
       "㈱〓野商店",
       {"warning: 伝票番号 6:", "「𠮷」(U+20BB7)"},
       {}},
      {"an issued invoice tells it as its draft does",
       u"㈱𠮷野商店",
       "--slip 6 --layout invoice --issue",
       false,
       "㈱〓野商店",
       {"warning: 伝票番号 6:", "「𠮷」(U+20BB7)", "issued No. 1"},
       {}},
      {"an export of all slips names each slip that has it",
       u"㈱𠮷野商店",
       "--all",
       false,
       "㈱〓野商店",
       {"伝票番号 1:", "伝票番号 6:"},
       {"伝票番号 2:", "伝票番号 5:"}},
  };
  int n = 0;
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = Demo("case" + std::to_string(++n), c.customer);
    const std::string pdf = dir + "/case" + std::to_string(n) + ".pdf";
    auto r = Run(db, "export " + c.options + " --output " + test::Quote(pdf));
    // A missing character is a warning and not a failure, so even the cases that tell of one must
    // exit with 0.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& part : c.said) {
      EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
    }
    for (const std::string& part : c.notSaid) {
      EXPECT_EQ(r.output.find(part), std::string::npos) << part << "\n" << r.output;
    }
    const std::string fonts = test::Run("pdffonts " + test::Quote(pdf)).output;
    // A subset font is listed with a tag before its name, as in ABCDEF+NotoSansCJKjp, so the face
    // is sought anywhere in the listing and its line is cut from there on.
    const std::size_t noto = fonts.find("NotoSansCJKjp");
    EXPECT_EQ(noto != std::string::npos, c.notoEmbedded) << fonts;
    if (noto != std::string::npos) {
      // pdffonts's line: name, type, encoding, then "yes" (embedded), "yes" (subset).
      const std::string line = fonts.substr(noto, fonts.find('\n', noto) - noto);
      // The third yes is pdffonts's uni column: the font carries a map to Unicode, which text
      // extraction relies on.
      EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
    }
    // Without embedding, no font may have a yes in the emb, sub or uni column; the spaces round
    // the word keep a font name containing those letters from matching.
    if (c.options.find("embed-fonts") == std::string::npos) {
      EXPECT_EQ(fonts.find(" yes "), std::string::npos) << "nothing embedded\n" << fonts;
    }
    const std::string text = test::Run("pdftotext " + test::Quote(pdf) + " -").output;
    EXPECT_NE(text.find(c.extracted), std::string::npos) << c.extracted << "\n" << text;
  }
}

TEST_F(MissingGlyphTest, TheWindowSaysWhichSlipHasACharacterNoFontDraws) {
  const std::string db = Demo("window", u"㈱𠮷野商店");
  // Set before the application is built, so that a profile or layout stored by an earlier run does
  // not decide what the button writes.
  QSettings().setValue(QStringLiteral("export/embedFonts"), false);
  QSettings().setValue(QStringLiteral("export/layout"), QString());
  TMarquillApplication app(platform::Utf8ToUtf16(db), platform::Utf8ToUtf16(dir + "/"));
  app.Form1->SetOpenViewer(false);
  app.Form1->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app.Form1.get()));
  ASSERT_TRUE(app.Form1->GoToSlipNumber(u"6"));
  QString said;
  // Queued before the click because the message box holds up mouseClick until it is closed. The
  // lambda waits about 3 s (300 waits of 10 ms) for the box to appear. An ASSERT in here leaves
  // only the lambda; said then stays empty and the checks below fail.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    for (int i = 0; modal == nullptr && i < 300; ++i) {
      QTest::qWait(10);
      modal = QApplication::activeModalWidget();
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    said = box->text();
    // Return presses the default button, which closes the box and lets the click come back.
    QTest::keyClick(box, Qt::Key_Return);
  });
  QTest::mouseClick(app.Form1->B_MakePDF, Qt::LeftButton);
  EXPECT_TRUE(said.contains(QStringLiteral("伝票番号 6"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QString::fromStdU16String(u"「𠮷」"))) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("slip 6"))) << "in Japanese: " << said.toStdString();
  // The warning does not stop the export: the status line carries a notice and the file exists.
  EXPECT_TRUE(app.Form1->StatusLine->text().contains(QStringLiteral("注意")))
      << app.Form1->StatusLine->text().toStdString();
  EXPECT_TRUE(std::filesystem::exists(app.Form1->LastExportFile()));
}

}  // namespace
}  // namespace marquill::app
