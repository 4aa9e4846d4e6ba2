// Tests of the command line: parsing, errors and help.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "marquill/platform/Version.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

TEST(CommandLineTest, OptionsGoBeforeOrAfterTheCommand) {
  struct Case {
    std::vector<std::string> args;
    std::string command, database;
    bool demo, help;
  };
  const Case cases[] = {
      {{"init"}, "init", "", false, false},
      {{"--database", "a.db", "init", "--demo"}, "init", "a.db", true, false},
      {{"init", "--demo", "--database=b.db"}, "init", "b.db", true, false},
      {{"--help"}, "", "", false, true},
      {{"init", "-h"}, "init", "", false, true},
      {{}, "", "", false, false},
  };
  for (const auto& c : cases) {
    TCommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.command, c.command);
    EXPECT_EQ(cl.Value("database").value_or(""), c.database);
    EXPECT_EQ(cl.Has("demo"), c.demo);
    EXPECT_EQ(cl.help, c.help);
  }
}

TEST(CommandLineTest, MistakesAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"init", "--dmeo"}, "unknown option --dmeo"},
      {{"--database"}, "option --database needs a value (DB)"},
      {{"--database="}, "needs a non-empty value"},
      {{"--demo"}, "option --demo belongs to the command init"},
      {{"init", "--demo=yes"}, "takes no value"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"init", "init"}, "unexpected argument 'init'"},
      {{"--database", "a", "--database", "b", "init"}, "given more than once"},
      {{"-x"}, "unknown option -x"},
  };
  for (const auto& c : cases) {
    try {
      ParseCommandLine(c.args);
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const ECommandLineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(CommandLineTest, DatabaseOptionWinsOverTheEnvironment) {
  setenv("MARQUILL_DATABASE", "env.db", 1);
  EXPECT_EQ(DatabaseSetting(ParseCommandLine({"init"})), "env.db");
  EXPECT_EQ(DatabaseSetting(ParseCommandLine({"init", "--database", "opt.db"})), "opt.db");
  unsetenv("MARQUILL_DATABASE");
  EXPECT_EQ(DatabaseSetting(ParseCommandLine({"init"})), "");
}

// The real program.
std::string Marquill() {
  return test::Quote(MARQUILL_EXE);
}

TEST(MarquillProgramTest, InitCreatesAndFillsADatabase) {
  MARQUILL_REQUIRE_TOOL("sqlite3");
  std::string dir = test::OutputDir("program_init");
  std::string file = test::Quote(dir + "/demo.db");
  auto r = test::Run(Marquill() + " init --demo --database " + file);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Demo data added: 4 customers, 10 products, 5 slips, 38 lines"),
            std::string::npos)
      << r.output;
  auto q =
      test::Run("sqlite3 " + file +
                " 'SELECT count(*) FROM T_明細; SELECT 標準価格 FROM TM_商品 WHERE 商品ID = 3; "
                "PRAGMA integrity_check'");
  EXPECT_EQ(q.output, "38\n1805000\nok\n");
  // A second --demo finds data and adds nothing.
  r = test::Run(Marquill() + " --database " + file + " init --demo");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("marquill: The database already holds data"), std::string::npos);
  EXPECT_EQ(test::Run("sqlite3 " + file + " 'SELECT count(*) FROM T_伝票'").output, "5\n");
  // The environment variable names the database when the option does not.
  std::string other = test::Quote(dir + "/env.db");
  r = test::Run("MARQUILL_DATABASE=" + other + " " + Marquill() + " init");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(test::Run("sqlite3 " + other + " 'SELECT count(*) FROM T_伝票'").output, "0\n");
}

TEST(MarquillProgramTest, ErrorsGoToStandardErrorWithExitCodeOne) {
  // Appended, not `"(" + temporary`: that trips GCC 12's false -Wrestrict at -O2.
  std::string command = "(";
  command += Marquill();
  command += " init --bogus 2>/dev/null)";
  auto r = test::Run(command);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "");
  r = test::Run(Marquill() + " init --bogus");
  EXPECT_EQ(r.output, "marquill: unknown option --bogus\n");
  // Without a command the window opens; without a display it says so.
  r = test::Run("env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY " + Marquill());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("there is no display"), std::string::npos) << r.output;
  r = test::Run(Marquill() + " --help");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("--database DB"), std::string::npos);
  EXPECT_NE(r.output.find("--version"), std::string::npos);
  // The version of the build's project(), without opening a database.
  r = test::Run(Marquill() + " --version --database /nonexistent/dir/x.db");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "marquill " MARQUILL_VERSION_STRING "\n");
  // A password on the command line is refused and never repeated.
  r = test::Run(Marquill() + " --database postgresql://me:Hunter2@127.0.0.1:1/db init");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("PGPASSWORD"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Hunter2"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace marquill::app
