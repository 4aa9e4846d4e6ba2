// Exports of databases whose texts and amounts are as awkward as users and
// other programs can make them: every file must be sound and render.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/PdfStructure.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

// A string literal; control characters go in through char() so that the
// sqlite3 shell reads them as data.
std::string Sql(const std::string& text) {
  std::string quoted = "('";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\'') {
      quoted += "''";
    } else if (byte < 0x20 || byte == 0x7F) {
      quoted += "' || char(" + std::to_string(byte) + ") || '";
    } else {
      quoted += c;
    }
  }
  return quoted + "')";
}

// Texts, UTF-8 (a lone surrogate as its raw three bytes, as another program
// may leave it), each within the size of the field it goes into.
const std::vector<std::string>& HostileTexts() {
  static const std::vector<std::string> texts = {
      "(unbalanced ((paren",
      "back\\slash\\\\ \\n",
      "CR\rLF\nTAB\tend",
      std::string("ctl\x01\x02\x1b\x7f", 7) + "x",
      "lone \xed\xa0\x80 hi \xed\xb0\x80 lo",
      "emoji \xf0\x9f\x98\x80\xf0\x9f\x8d\xa3 pair",
      "",
      "Latin-1 \xc3\xa9\xc3\xbf\xc3\x97\xc2\xa0\xc2\xad",
      "cp1252 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\x93 \xe2\x80\xa6",
      "<hex>/name#[]{}%",
  };
  return texts;
}

std::string Repeat(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

class HostileDataTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::OutputDir("HostileData");
    db = dir + "/hostile.db";
    auto init = test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(db) + " init");
    ASSERT_EQ(init.exitCode, 0) << init.output;
  }
  void Execute(const std::string& sql) {
    std::string path = dir + "/fill.sql";
    test::WriteFile(path, sql);
    auto r = test::Run("sqlite3 " + test::Quote(db) + " < " + test::Quote(path));
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  void ExpectSoundAndRendered(const std::string& pdf) {
    std::string bytes = test::ReadFile(pdf);
    for (const std::string& problem : test::CheckPdfStructure(bytes))
      ADD_FAILURE() << pdf << ": " << problem;
    auto check = test::Run("qpdf --check " + test::Quote(pdf));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    auto render =
        test::Run("pdftoppm -r 20 -png " + test::Quote(pdf) + " " + test::Quote(dir + "/page"));
    EXPECT_EQ(render.exitCode, 0) << render.output;
    EXPECT_EQ(render.output.find("Error"), std::string::npos) << render.output;
    auto mu = test::Run("mutool draw -q -r 20 -o " + test::Quote(dir + "/mu%d.png") + " " +
                        test::Quote(pdf));
    EXPECT_EQ(mu.exitCode, 0) << mu.output;
    EXPECT_EQ(mu.output.find("error"), std::string::npos) << mu.output;
  }
  test::CommandResult Export(const std::string& args, const std::string& out) {
    return test::Run("MARQUILL_NO_VIEWER=1 " + test::Quote(MARQUILL_EXE) + " --database " +
                     test::Quote(db) + " export " + args + " --output " + test::Quote(out));
  }
  std::string dir, db;
};

TEST_F(HostileDataTest, AwkwardTextsAndAmountsExportToSoundFiles) {
  MARQUILL_REQUIRE_TOOL("sqlite3");
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  MARQUILL_REQUIRE_TOOL("mutool");
  std::string sql = "BEGIN;\n";
  const auto& texts = HostileTexts();
  // One customer and one product per awkward text, and texts at the full size of their fields.
  for (const std::string& t : texts) {
    sql += "INSERT INTO TM_取引先 (取引先名, 取引先郵便番号, 取引先住所) VALUES (" + Sql(t) + ", " +
           Sql("(\\)") + ", " + Sql(t) + ");\n";
    sql += "INSERT INTO TM_商品 (商品番号, 商品名, 標準価格) VALUES (" + Sql(t) + ", " + Sql(t) +
           ", 0);\n";
  }
  sql += "INSERT INTO TM_取引先 (取引先名, 取引先郵便番号, 取引先住所) VALUES (" +
         Sql(Repeat("満", 30)) + ", " + Sql("12345678") + ", " + Sql(Repeat("W", 50)) + ");\n";
  sql += "INSERT INTO TM_商品 (商品番号, 商品名, 標準価格) VALUES (" + Sql(Repeat("9", 20)) + ", " +
         Sql(Repeat("鬱", 30)) + ", 0);\n";
  const int customers = static_cast<int>(texts.size()) + 1;
  // Slips: one per customer, plus one without a customer; lines with each product and the
  // amounts at the edges of the money range (ten-thousandths in a 64-bit integer).
  const std::vector<std::pair<std::string, std::string>> amounts = {
      {"9223372036854775807", "1"}, {"-9223372036854775808", "1"},
      {"1", "2147483647"},          {"0", "0"},
      {"-1", "-2147483648"},        {"10000", "1"},
  };
  for (int c = 1; c <= customers + 1; ++c) {
    std::string customer = c <= customers ? std::to_string(c) : "NULL";
    sql +=
        "INSERT INTO T_伝票 (年月日, 取引先ID) VALUES ('2026-12-22 00:00:00', " + customer + ");\n";
    for (std::size_t a = 0; a < amounts.size(); ++a) {
      int product = 1 + static_cast<int>((c + a) % (texts.size() + 1));
      sql += "INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES (" + std::to_string(c) +
             ", " + std::to_string(product) + ", " + amounts[a].first + ", " + amounts[a].second +
             ");\n";
    }
  }
  sql += "COMMIT;\n";
  Execute(sql);

  auto all = Export("--all", dir + "/all.pdf");
  ASSERT_EQ(all.exitCode, 0) << all.output;
  ExpectSoundAndRendered(dir + "/all.pdf");
  for (int slip : {1, 4, 5, customers + 1}) {
    std::string out = dir + "/slip" + std::to_string(slip) + ".pdf";
    auto r = Export("--slip " + std::to_string(slip), out);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ExpectSoundAndRendered(out);
  }

  // A line amount beyond the money range is refused with a message, and no file is left.
  Execute(
      "INSERT INTO T_明細 (伝票番号, 商品ID, 価格, 数量) VALUES (1, 1, 9223372036854775807, 2);\n");
  std::string out = dir + "/overflow.pdf";
  auto overflow = Export("--slip 1", out);
  EXPECT_EQ(overflow.exitCode, 1);
  EXPECT_NE(overflow.output.find("out of range"), std::string::npos) << overflow.output;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace marquill::app
