// `marquill export --embed-fonts`: the modern profile's slips, read back by
// the real tools and rendered by two readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "PdfChecks.h"
#include "support/TestSupport.h"

namespace marquill::app {
namespace {

struct Gray {
  int Width = 0, Height = 0;
  std::string Pixels;
};

// A binary PGM (P5, 8 bits), as pdftoppm and mutool write them.
Gray ReadPgm(const std::string& path) {
  const std::string bytes = test::ReadFile(path);
  std::istringstream in(bytes);
  std::string magic;
  int maxValue = 0;
  Gray g;
  in >> magic >> g.Width >> g.Height >> maxValue;
  EXPECT_EQ(magic, "P5") << path;
  const auto start = static_cast<std::size_t>(in.tellg()) + 1;
  g.Pixels = bytes.substr(start, static_cast<std::size_t>(g.Width) * g.Height);
  return g;
}

struct Mismatch {
  long Unmatched = 0;  // ink pixels with no ink within one pixel in the other
  long Ink = 0;
};

// Ink is anything darker than 240 of 255: MuPDF draws the hairline grid
// light grey where poppler draws it black, and that is no disagreement.
void CompareInk(const Gray& a, const Gray& b, Mismatch& m) {
  auto ink = [](const Gray& g, int x, int y) {
    return static_cast<unsigned char>(g.Pixels[static_cast<std::size_t>(y) * g.Width + x]) < 240;
  };
  for (int y = 0; y < a.Height; ++y) {
    for (int x = 0; x < a.Width; ++x) {
      if (!ink(a, x, y)) continue;
      ++m.Ink;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int xx = x + dx, yy = y + dy;
          near = xx >= 0 && yy >= 0 && xx < b.Width && yy < b.Height && ink(b, xx, yy);
        }
      }
      if (!near) ++m.Unmatched;
    }
  }
}

class EmbedFontsTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = test::OutputDir(std::string("EmbedFonts_") +
                          testing::UnitTest::GetInstance()->current_test_info()->name());
    db = dir + "/demo.db";
    auto r =
        test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(db) + " init --demo");
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // Exports all slips; "" for the default profile.
  std::string ExportAll(const std::string& name, const std::string& flags) {
    const std::string out = dir + "/" + name + ".pdf";
    auto r = test::Run("MARQUILL_NO_VIEWER=1 " + test::Quote(MARQUILL_EXE) + " --database " +
                       test::Quote(db) + " export --all " + flags + " --output " +
                       test::Quote(out) + " 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return out;
  }
  // The share of ink pixels poppler and MuPDF do not agree on, over all pages.
  double RenderDisagreement(const std::string& file, int pages) {
    Mismatch m;
    for (int page = 1; page <= pages; ++page) {
      const std::string p = std::to_string(page);
      const std::string poppler = dir + "/poppler-" + p;
      const std::string mupdf = dir + "/mupdf-" + p + ".pgm";
      EXPECT_EQ(test::Run("pdftoppm -r 100 -gray -singlefile -f " + p + " -l " + p + " " +
                          test::Quote(file) + " " + test::Quote(poppler))
                    .exitCode,
                0);
      EXPECT_EQ(test::Run("mutool draw -q -r 100 -c gray -o " + test::Quote(mupdf) + " " +
                          test::Quote(file) + " " + p + " 2>/dev/null")
                    .exitCode,
                0);
      const Gray a = ReadPgm(poppler + ".pgm");
      const Gray b = ReadPgm(mupdf);
      EXPECT_EQ(a.Width, b.Width);
      EXPECT_EQ(a.Height, b.Height);
      if (a.Width != b.Width || a.Height != b.Height) return 1;
      CompareInk(a, b, m);
      CompareInk(b, a, m);
    }
    return m.Ink == 0 ? 1 : static_cast<double>(m.Unmatched) / static_cast<double>(m.Ink);
  }
  std::string dir, db;
};

TEST_F(EmbedFontsTest, EveryFontEmbeddedSubsetWithToUnicodeAndTheFileSound) {
  MARQUILL_REQUIRE_TOOL("pdffonts");
  MARQUILL_REQUIRE_TOOL("mutool");
  const std::string modern = ExportAll("modern", "--embed-fonts");
  checks::ExpectSoundPdf(modern);
  const auto fonts = test::Run("pdffonts " + test::Quote(modern));
  ASSERT_EQ(fonts.exitCode, 0) << fonts.output;
  std::istringstream lines(fonts.output);
  int listed = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0) continue;
    ++listed;
    EXPECT_TRUE(std::regex_search(line, std::regex("^[A-Z]{6}\\+\\S+ .* yes yes yes "))) << line;
  }
  EXPECT_GE(listed, 1) << fonts.output;
  EXPECT_NE(fonts.output.find("+IPAGothic"), std::string::npos) << fonts.output;
  // The outline has its parents: MuPDF reads it without a repair.
  const auto outline = test::Run("mutool show " + test::Quote(modern) + " outline 2>&1");
  EXPECT_EQ(outline.exitCode, 0);
  EXPECT_EQ(outline.output.find("warning"), std::string::npos) << outline.output;
  EXPECT_NE(outline.output.find("合同会社高橋フーズ"), std::string::npos) << outline.output;
}

// The same slips, pages and bookmarks as the default profile, and the text
// poppler extracts the same; the file no larger.
TEST_F(EmbedFontsTest, SameSlipsAsTheDefaultProfileInNoLargerAFile) {
  MARQUILL_REQUIRE_TOOL("qpdf");
  MARQUILL_REQUIRE_TOOL("pdftotext");
  const std::string plain = ExportAll("default", "");
  const std::string modern = ExportAll("modern", "--embed-fonts");
  const auto plainJson = checks::QpdfJson(plain);
  const auto modernJson = checks::QpdfJson(modern);
  ASSERT_EQ(checks::PageCount(modernJson), checks::PageCount(plainJson));
  EXPECT_EQ(checks::Bookmarks(modernJson), checks::Bookmarks(plainJson));
  for (int page = 1; page <= checks::PageCount(plainJson); ++page) {
    EXPECT_EQ(checks::PageText(modern, page), checks::PageText(plain, page)) << "page " << page;
  }
  const auto plainSize = std::filesystem::file_size(plain);
  const auto modernSize = std::filesystem::file_size(modern);
  EXPECT_LE(modernSize, plainSize);
  std::printf("all slips: default %ju bytes, modern %ju bytes\n",
              static_cast<std::uintmax_t>(plainSize), static_cast<std::uintmax_t>(modernSize));
}

// poppler and MuPDF draw the default profile's pages each with a face of
// its own (and poppler a box for each space of the fixed-pitch face); the
// modern profile's embedded glyphs come out the same in both.
TEST_F(EmbedFontsTest, PopplerAndMupdfRenderTheModernProfileAlike) {
  MARQUILL_REQUIRE_TOOL("pdftoppm");
  MARQUILL_REQUIRE_TOOL("mutool");
  const double plain = RenderDisagreement(ExportAll("default", ""), 6);
  const double modern = RenderDisagreement(ExportAll("modern", "--embed-fonts"), 6);
  std::printf("ink the readers disagree on: default %.5f, modern %.5f\n", plain, modern);
  constexpr double kTolerance = 0.001;
  EXPECT_GT(plain, kTolerance) << "the default profile is expected to render differently";
  EXPECT_LT(modern, kTolerance);
}

TEST_F(EmbedFontsTest, HelpNamesTheOption) {
  auto r = test::Run(test::Quote(MARQUILL_EXE) + " --help");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("--embed-fonts"), std::string::npos) << r.output;
  // It belongs to export only.
  r = test::Run(test::Quote(MARQUILL_EXE) + " --database " + test::Quote(db) +
                " init --embed-fonts 2>&1");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("option --embed-fonts belongs to the command export"), std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace marquill::app
