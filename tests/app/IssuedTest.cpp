// Tests of issued invoices on both engines, through the command line: the archive keeps
// what was issued after the masters change, reprint gives the issued bytes back,
// verify-archive finds each kind of difference, `issued` searches by date, amount and
// customer, and what may not be issued is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "marquill/data/DbConnection.h"
#include "support/DbTestSupport.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

namespace fs = std::filesystem;
using test::DbKind;

// Runs the command-line program as a separate process against a fresh demo database and judges it
// by exit code, printed text and the files it leaves. SetUp fills the database and chooses the
// folder. Issue then writes a PDF to an output path and to the archive, and the ledger table T_発行
// gets its row. Numbers count up from 1 in the order of issue, so tests tie a slip to its number,
// its archive file and its output by position. Tests with a case table rebuild the whole fixture
// for each case, because a ledger row cannot simply be deleted to start over.
class IssuedTest : public testing::TestWithParam<DbKind> {
 protected:
  void SetUp() override {
    db = std::make_unique<test::TestDatabase>(
        GetParam(), testing::UnitTest::GetInstance()->current_test_info()->name());
    MARQUILL_REQUIRE_DB(*db);
    auto r = Run("init --demo --invoices");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("Issued_") + info->name();
    // A parameterized test's name has the form Test/Engine. Left in, the slash would make the
    // engine a subfolder instead of part of one folder name.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir = test::OutputDir(name);
    archive = dir + "/archive";
  }
  test::CommandResult Run(const std::string& args) {
    return test::Run("MARQUILL_NO_VIEWER=1 " + test::Quote(MARQUILL_EXE) + " --database " +
                     test::Quote(db->Setting()) + " " + args + " 2>&1");
  }
  // Issues the slip's invoice into the archive; the output file's path.
  std::string Issue(const std::string& slip, const std::string& extra = "") {
    // The counter gives each call its own file, issued1.pdf, issued2.pdf and so on, so a second
    // issue in a test does not overwrite an output that is compared later.
    const std::string out = dir + "/issued" + std::to_string(++outputs) + ".pdf";
    auto r = Run("export --slip " + slip + " --layout invoice --issue --archive " +
                 test::Quote(archive) + " --output " + test::Quote(out) + " " + extra);
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
    // this function returns a string. After a failure the caller still gets the path, whether or
    // not a file is there.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return out;
  }
  void Sql(const std::u16string& sql) {
    // The connection is local to the call, so none of the fixture's own is held while the next Run
    // works on the database from another process.
    platform::TDbConnection c;
    c.SetConnectionString(db->Setting16());
    c.Open();
    c.ExecSQL(sql);
  }
  // A directory iterator gives entries in no set order. The names start with the zero-padded issue
  // number (発行000001), so sorting puts them in order of issue and index i belongs to No. i + 1.
  // Throws if the archive folder does not exist.
  std::vector<std::string> ArchiveNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(archive)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Text(const std::string& pdf) {
    return test::Run("pdftotext -layout " + test::Quote(pdf) + " -").output;
  }
  // Every master and the seller row changed, as years of use would change them.
  void ChangeAllMasters() {
    // Without a WHERE clause each row gets the same new values, so whatever slip was issued, a
    // fresh rendering would differ from it.
    Sql(u"UPDATE TM_商品 SET 商品名 = '改名後の商品', 標準価格 = 1");
    Sql(u"UPDATE TM_取引先 SET 取引先名 = '改名後の取引先', 取引先住所 = '移転先'");
    Sql(u"UPDATE TM_自社 SET 自社名 = '改名後の自社', 住所 = '新住所', 電話番号 = '00-0000-0000'");
  }
  std::unique_ptr<test::TestDatabase> db;
  std::string dir, archive;
  int outputs = 0;
};

// The ideographic space takes three bytes in UTF-8, hence the erase of 3. Line breaks stay, so a
// phrase that pdftotext splits over two lines is not found.
std::string Compact(std::string text) {
  for (std::size_t at; (at = text.find("\u3000")) != std::string::npos;) text.erase(at, 3);
  std::erase(text, ' ');
  return text;
}
// Both sides lose their blanks, so a part may be written with or without the gaps the layout
// shows.
bool Has(const std::string& text, const std::string& part) {
  return Compact(text).find(Compact(part)) != std::string::npos;
}

TEST_P(IssuedTest, AMasterRenameNeverChangesTheIssuedFileAndMakesACorrectedInvoice) {
  MARQUILL_REQUIRE_TOOL("pdftotext");
  const std::string first = Issue("6");
  ASSERT_EQ(ArchiveNames().size(), 1u);
  const std::string kept = archive + "/" + ArchiveNames()[0];
  EXPECT_EQ(ArchiveNames()[0], "発行000001_2024-04-10_株式会社山田商事_10,452円_No6.pdf");
  // Read before the rename below, so that the later comparison is with the bytes as first issued.
  const std::string issuedBytes = test::ReadFile(kept);
  EXPECT_EQ(issuedBytes, test::ReadFile(first));
  EXPECT_TRUE(Has(Text(kept), "発行番号：1")) << Text(kept);
  // 見本 marks a draft, as the draft of slip 7 further down shows; an issued document must not carry
  // it.
  EXPECT_FALSE(Has(Text(kept), "見本"));
  // The same slip again, unchanged: refused, naming the number.
  auto again = Run("export --slip 6 --layout invoice --issue --archive " + test::Quote(archive) +
                   " --output " + test::Quote(dir + "/again.pdf"));
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.output.find("already issued as No. 1; use reprint"), std::string::npos)
      << again.output;
  EXPECT_FALSE(fs::exists(dir + "/again.pdf"));
  // A product of the slip renamed: the issued file stays as it was; a new issue is a
  // corrected invoice naming the one it replaces, and both are kept.
  Sql(u"UPDATE TM_商品 SET 商品名 = 'ボールペン（青）' WHERE 商品番号 = 'A-1001'");
  // The same command was refused a moment ago. It succeeds now only because the renamed product
  // makes the invoice's content differ from No. 1.
  const std::string corrected = Issue("6");
  EXPECT_EQ(test::ReadFile(kept), issuedBytes);
  EXPECT_EQ(ArchiveNames().size(), 2u);
  const std::string text = Text(corrected);
  EXPECT_TRUE(Has(text, "請求書（修正）")) << text;
  EXPECT_TRUE(Has(text, "発行番号：2（発行番号1を訂正）")) << text;
  EXPECT_TRUE(Has(text, "ボールペン（青）")) << text;
  EXPECT_TRUE(Has(Text(kept), "ボールペン（黒）"));
  // A draft kept in an archive is never replaced either: the renamed slip's draft under
  // the draft's name is refused, and the first draft stays.
  const std::string drafts = dir + "/drafts";
  auto d1 = Run("export --slip 7 --layout invoice --archive " + test::Quote(drafts) + " --output " +
                test::Quote(dir + "/d1.pdf"));
  ASSERT_EQ(d1.exitCode, 0) << d1.output;
  // Takes the first entry the folder yields, which is the right one only while the folder holds a
  // single draft.
  const fs::path draft = *fs::directory_iterator(drafts);
  const std::string draftBytes = test::ReadFile(draft);
  EXPECT_TRUE(Has(Text(draft), "請求書（見本）")) << Text(draft);
  Sql(u"UPDATE TM_商品 SET 商品名 = '改名' WHERE 税率 = 8");
  // Slip 7 has only lines at 8%, so the rename changes its content but not its date, customer,
  // amount or number. The draft therefore comes out under the same archive name with other bytes,
  // which is the clash to be refused.
  auto d2 = Run("export --slip 7 --layout invoice --archive " + test::Quote(drafts) + " --output " +
                test::Quote(dir + "/d2.pdf"));
  EXPECT_EQ(d2.exitCode, 1) << d2.output;
  EXPECT_NE(d2.output.find("never replaced"), std::string::npos) << d2.output;
  EXPECT_EQ(test::ReadFile(draft), draftBytes);
}

TEST_P(IssuedTest, ReprintGivesEveryIssuedDocumentBackByteForByteAfterTheMastersChanged) {
  // Both profiles: the modern one embeds font subsets, which a later font package would
  // change if the document were rendered again.
  std::vector<std::pair<std::string, std::string>> issued;  // slip, output
  for (const char* slip : {"1", "2", "5"}) issued.emplace_back(slip, Issue(slip));
  for (const char* slip : {"6", "7"}) issued.emplace_back(slip, Issue(slip, "--embed-fonts"));
  const std::vector<std::string> names = ArchiveNames();
  // The loop below relies on this: issued[i], names[i] and No. i + 1 are the same document.
  ASSERT_EQ(names.size(), issued.size());
  ChangeAllMasters();
  // New quantities would change the amounts as well as the names, so a reprint that rendered the
  // slip again could not match.
  Sql(u"UPDATE T_明細 SET 数量 = 数量 + 1");
  for (std::size_t i = 0; i < issued.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    const std::string out = dir + "/reprint" + number + ".pdf";
    auto r = Run("reprint " + number + " --output " + test::Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // cmp exits with 0 only when both files are identical byte for byte.
    EXPECT_EQ(test::Run("cmp " + test::Quote(out) + " " + test::Quote(issued[i].second)).exitCode,
              0)
        << "No. " << number;
    EXPECT_EQ(
        test::Run("cmp " + test::Quote(out) + " " + test::Quote(archive + "/" + names[i])).exitCode,
        0)
        << "No. " << number;
  }
  auto none = Run("reprint 99 --output " + test::Quote(dir + "/none.pdf"));
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.output.find("no issued document No. 99"), std::string::npos) << none.output;
}

struct DamageCase {
  const char* name;
  // Turns on 発行連鎖 for the seller before the first issue, so that all three ledger rows are issued
  // with the chain on.
  bool chained;
  // What is done to the archive or the ledger; empty for nothing.
  std::function<void(const std::vector<std::string>& names)> damage;
  std::vector<std::string> expected;  // parts of the report; empty: it passes
};

TEST_P(IssuedTest, VerifyArchiveNamesEachDifferenceAndPassesOnAnUntouchedArchive) {
  const bool sqlite = GetParam() == DbKind::kSQLite;
  // The ledger refuses to change or lose a row; a test that plays the intruder drops that
  // guard first, as one with the database's password could.
  const std::u16string dropGuard =
      sqlite ? u"DROP TRIGGER T_発行_削除禁止" : u"DROP TRIGGER T_発行_不変 ON T_発行";
  // SQLite has one trigger against deleting and one against changing. On PostgreSQL a single
  // trigger guards both, so the two strings name the same one, and DROP TRIGGER there needs the
  // table.
  const std::u16string dropUpdateGuard =
      sqlite ? u"DROP TRIGGER T_発行_変更禁止" : u"DROP TRIGGER T_発行_不変 ON T_発行";
  const std::vector<DamageCase> cases = {
      {"untouched", false, nullptr, {}},
      {"untouched and chained", true, nullptr, {}},
      {"a deleted file",
       false,
       [&](const std::vector<std::string>& n) { fs::remove(archive + "/" + n[1]); },
       {"No. 2: the file", "is missing"}},
      {"an altered byte",
       false,
       [&](const std::vector<std::string>& n) {
         const std::string file = archive + "/" + n[0];
         // Write permission is added first, so the test can overwrite the file even if the archive
         // keeps it read-only.
         fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
         std::string bytes = test::ReadFile(file);
         // Flips one bit in the middle. The size stays the same, so only a look at the content can
         // tell.
         bytes[bytes.size() / 2] ^= 1;
         test::WriteFile(file, bytes);
       },
       {"No. 1: the file", "was altered"}},
      {"an unknown file",
       false,
       [&](const std::vector<std::string>&) {
         // Only Nos. 1 to 3 are issued, so this well-formed name has no row behind it.
         test::WriteFile(archive + "/発行000009_forged.pdf", "%PDF-1.4\n");
       },
       {"発行000009_forged.pdf is not in the ledger"}},
      {"a removed ledger row, chained",
       true,
       [&](const std::vector<std::string>& n) {
         Sql(dropGuard);
         Sql(u"DELETE FROM T_発行 WHERE 発行番号 = 2");
         fs::remove(archive + "/" + n[1]);  // the intruder removes the file too
       },
       {"No. 2: the ledger has no row", "No. 3: the hash chain does not follow"}},
      {"an altered amount in the ledger, chained",
       true,
       [&](const std::vector<std::string>&) {
         Sql(dropUpdateGuard);
         // The PDF of No. 1 is left alone; the report expected here comes from the chain.
         Sql(u"UPDATE T_発行 SET 請求金額 = 1 WHERE 発行番号 = 1");
       },
       {"No. 1: the hash chain does not follow"}},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    // The old database must go before SetUp. Its assignment would otherwise build the new one,
    // under the same test name, while the old one still exists, and destroy the old one
    // afterwards.
    db.reset();
    fs::remove_all(archive);
    SetUp();
    outputs = 0;
    if (c.chained) Sql(u"UPDATE TM_自社 SET 発行連鎖 = 1");
    // Slips 1, 2 and 6 become Nos. 1, 2 and 3, the numbers the damage functions and expected
    // reports are written for.
    for (const char* slip : {"1", "2", "6"}) Issue(slip);
    if (c.damage) c.damage(ArchiveNames());
    auto r = Run("verify-archive " + test::Quote(archive));
    EXPECT_EQ(r.exitCode, c.expected.empty() ? 0 : 1) << r.output;
    for (const std::string& part : c.expected) {
      EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
    }
  }
  // Without a folder, the folders the ledger names are checked.
  EXPECT_EQ(Run("verify-archive").exitCode, 1);
}

TEST_P(IssuedTest, TheLedgerRefusesToChangeOrLoseARow) {
  Issue("6");
  platform::TDbConnection c;
  c.SetConnectionString(db->Setting16());
  c.Open();
  // Sent straight to the database, past the program, so it is the database itself that has to
  // refuse.
  EXPECT_THROW(c.ExecSQL(u"UPDATE T_発行 SET 請求金額 = 1"), platform::EDatabaseError);
  EXPECT_THROW(c.ExecSQL(u"DELETE FROM T_発行"), platform::EDatabaseError);
  EXPECT_EQ(c.SelectRows(u"SELECT COUNT(*) FROM T_発行").at(0).at(0).AsInteger(), 1);
}

struct SearchCase {
  const char* name;
  std::string options;
  std::set<std::string> numbers;
};

TEST_P(IssuedTest, IssuedFindsDocumentsByTransactionDateAmountAndCustomer) {
  // Slips 1, 2, 5, 6, 7 issued as Nos. 1 to 5: 2024-04-01 山田 9,267; 04-02 佐藤 7,327;
  // 04-05 高橋 1,149; 04-10 山田 10,452; 04-11 高橋 2,134.
  for (const char* slip : {"1", "2", "5", "6", "7"}) Issue(slip);
  // Both ends of a range count: --min 7327 keeps No. 2 at exactly 7,327. Options narrow each
  // other: in "all four" the start date drops No. 1 and the maximum of 8000 drops No. 4 at 10,452,
  // leaving 2, 3 and 5.
  const std::vector<SearchCase> cases = {
      {"everything", "", {"1", "2", "3", "4", "5"}},
      {"from a date", "--from 2024-04-05", {"3", "4", "5"}},
      {"to a date", "--to 2024-04-02", {"1", "2"}},
      {"a date range", "--from 2024-04-02 --to 2024-04-10", {"2", "3", "4"}},
      {"a date with slashes", "--from 2024/4/5 --to 2024/4/5", {"3"}},
      {"a minimum amount", "--min 7327", {"1", "2", "4"}},
      {"a maximum amount", "--max 2134", {"3", "5"}},
      {"an amount range", "--min 2000 --max 9500", {"1", "2", "5"}},
      {"a customer", "--customer 山田", {"1", "4"}},
      {"a customer and an amount", "--customer 高橋 --min 2000", {"5"}},
      {"a customer and a date", "--customer 山田 --from 2024-04-05", {"4"}},
      {"all four", "--customer 会社 --from 2024-04-02 --to 2024-04-11 --max 8000", {"2", "3", "5"}},
      {"a wildcard is a character", "--customer %", {}},
      {"nothing in range", "--from 2025-01-01", {}},
  };
  for (const SearchCase& c : cases) {
    auto r = Run("issued " + c.options);
    ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
    std::set<std::string> numbers;
    std::istringstream lines(r.output);
    std::string line;
    // An empty result still prints the header and exits with 0, so the set below stays empty.
    std::getline(lines, line);  // the header
    EXPECT_EQ(line.rfind("発行番号\t", 0), 0u) << c.name << ": " << line;
    while (std::getline(lines, line)) numbers.insert(line.substr(0, line.find('\t')));
    EXPECT_EQ(numbers, c.numbers) << c.name << "\n" << r.output;
  }
  // Unreadable values must end in an error, not in an empty list that looks like an answer.
  EXPECT_EQ(Run("issued --min ten").exitCode, 1);
  EXPECT_EQ(Run("issued --from yesterday").exitCode, 1);
}

struct RefusalCase {
  const char* name;
  std::u16string setup;  // SQL run first; empty for none
  std::string slip;
  // Decides three things at once: the exit code, whether the output file exists, and whether the
  // ledger holds one row or none.
  bool issued;
  std::vector<std::string> said;  // parts of what the command prints
};

TEST_P(IssuedTest, WhatAnInvoiceMayNotLackIsRefusedAtIssueAndWarnedInADraft) {
  // In T1234567890123 the leading 1 is the wrong digit. The other twelve, weighted 1 and 2 in turn
  // from the right, add up to 72; that leaves 0 when divided by 9, so the check digit is 9 - 0 =
  // 9.
  const std::vector<RefusalCase> cases = {
      {"a slip without a customer", u"", "4", false, {"slip 4", "needs a recipient"}},
      {"a slip without lines", u"", "3", false, {"slip 3 has no lines"}},
      {"a wrong check digit",
       u"UPDATE TM_自社 SET 登録番号 = 'T1234567890123', 登録番号確認 = 0",
       "6",
       false,
       {"T1234567890123", "check digit", "seller's window"}},
      {"a wrong check digit the user confirmed",
       u"UPDATE TM_自社 SET 登録番号 = 'T1234567890123', 登録番号確認 = 1",
       "6",
       true,
       {"issued No. 1"}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    db.reset();
    fs::remove_all(archive);
    SetUp();
    if (!c.setup.empty()) Sql(c.setup);
    const std::string out = dir + "/refusal.pdf";
    // The path is the same for each case, so a file from an earlier one must not pass for this
    // one's output.
    fs::remove(out);
    auto r = Run("export --slip " + c.slip + " --layout invoice --issue --archive " +
                 test::Quote(archive) + " --output " + test::Quote(out));
    EXPECT_EQ(r.exitCode, c.issued ? 0 : 1) << r.output;
    EXPECT_EQ(fs::exists(out), c.issued) << r.output;
    for (const std::string& part : c.said) {
      EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
    }
    platform::TDbConnection conn;
    conn.SetConnectionString(db->Setting16());
    conn.Open();
    EXPECT_EQ(conn.SelectRows(u"SELECT COUNT(*) FROM T_発行").at(0).at(0).AsInteger(),
              c.issued ? 1 : 0);
  }
  // A draft still prints, and says what an issue would refuse.
  Sql(u"UPDATE TM_自社 SET 登録番号確認 = 0");
  // The last case left the wrong number in the seller row, now unconfirmed again, and slip 4 has
  // no customer. One draft therefore brings both warnings and still exits with 0.
  auto draft = Run("export --slip 4 --layout invoice --output " + test::Quote(dir + "/draft4.pdf"));
  EXPECT_EQ(draft.exitCode, 0) << draft.output;
  EXPECT_NE(draft.output.find("slip 4 has no customer"), std::string::npos) << draft.output;
  EXPECT_NE(draft.output.find("check digit"), std::string::npos) << draft.output;
  EXPECT_NE(draft.output.find("draft"), std::string::npos) << draft.output;
}

// Each test runs once per engine, and the engine's name becomes the part after the slash that
// SetUp replaces.
INSTANTIATE_TEST_SUITE_P(Engines, IssuedTest, testing::Values(DbKind::kSQLite, DbKind::kPostgres),
                         test::DbKindName);

}  // namespace
}  // namespace marquill::app
