// Generates pdf/src/generated/PdfJpCMapData.cpp: the character-to-CID data the
// Japanese fonts measure with.
//
//   gen_cp932 [--cmap FILE] OUTPUT     write the data file
//   gen_cp932 [--cmap FILE] --check F  exit 1 when F differs from what would be written
//
// Two real sources on the machine feed it:
//
// 1. glibc's iconv converter "CP932" (Microsoft's Shift_JIS). Every BMP code
//    unit outside the surrogate block is converted on its own; each one the
//    converter accepts becomes a pair (code unit, code page 932 code), the
//    code being the byte of a single-byte character or lead byte * 256 +
//    trail byte of a double-byte one. Units it refuses have no code. No
//    transliteration is asked for, so nothing is substituted by a look-alike.
//
// 2. Adobe's CMap "90ms-RKSJ-H" (Debian's poppler-data), which maps the code
//    space of code page 932 to Adobe-Japan1 CIDs in 171 cidrange rows. Those
//    rows are the fixed-pitch range table as they stand: the width-deciding
//    rows (ASCII at 231, the tilde at 631, the half-width katakana at 326 and
//    the full-width rows from 633 to 988) are checked to be there, and every
//    other row (symbols, Greek, Cyrillic, line drawing, kanji, vendor
//    extensions) lands on CIDs the width arrays of the faces never mention,
//    which is checked too, so those rows change no measured width while
//    still giving each code its true CID. The proportional table is the same
//    rows with the ASCII row moved to CID 1, where the proportional widths
//    start (the tilde keeps its own row at 631).
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kDefaultCMap = "/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H";

struct Pair {
  unsigned unit;
  unsigned code;
};

struct Range {
  long first;
  long last;
  long firstCID;
};

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "gen_cp932: " << message << "\n";
  std::exit(2);
}

std::vector<Pair> ConvertAllUnits() {
  iconv_t cd = iconv_open("CP932", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) Fail("iconv has no CP932 converter");
  std::vector<Pair> pairs;
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 2;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    std::size_t written = sizeof out - outLeft;
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) continue;
    // A converter that reports a substitution counts it as irreversible.
    if (rc != 0) continue;
    if (written == 1) {
      pairs.push_back({u, static_cast<unsigned char>(out[0])});
    } else if (written == 2) {
      pairs.push_back(
          {u, static_cast<unsigned char>(out[0]) * 256u + static_cast<unsigned char>(out[1])});
    } else {
      Fail("unexpected CP932 output length for U+" + std::to_string(u));
    }
  }
  iconv_close(cd);
  return pairs;
}

std::vector<Range> ReadCMapRanges(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  std::vector<Range> ranges;
  std::string line;
  bool inRange = false;
  const std::regex row(R"(^\s*<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*(\d+)\s*$)");
  while (std::getline(in, line)) {
    if (line.find("begincidrange") != std::string::npos) {
      inRange = true;
      continue;
    }
    if (line.find("endcidrange") != std::string::npos) {
      inRange = false;
      continue;
    }
    if (!inRange) continue;
    std::smatch m;
    if (!std::regex_match(line, m, row)) Fail("unreadable cidrange row: " + line);
    ranges.push_back({std::stol(m[1], nullptr, 16), std::stol(m[2], nullptr, 16), std::stol(m[3])});
  }
  if (ranges.empty()) Fail("no cidrange rows in " + path);
  return ranges;
}

// The CIDs that carry a width in some face: the fixed faces' range group and
// the ten groups of the proportional faces.
bool HasWidthEntry(long cid) {
  static const Range kWidthGroups[] = {{231, 631, 0}, {1, 95, 0},    {326, 389, 0}, {633, 695, 0},
                                       {771, 778, 0}, {780, 789, 0}, {790, 815, 0}, {816, 841, 0},
                                       {842, 924, 0}, {925, 987, 0}, {988, 1010, 0}};
  for (const Range& g : kWidthGroups) {
    if (cid >= g.first && cid <= g.last) return true;
  }
  return false;
}

void CheckRanges(const std::vector<Range>& fixed) {
  // The rows that decide widths must be in the CMap exactly as the fonts expect.
  static const Range kWidthRows[] = {
      {0x20, 0x7D, 231},     {0x7E, 0x7E, 631},     {0xA0, 0xDF, 326},     {0x8140, 0x817E, 633},
      {0x81F0, 0x81F7, 771}, {0x824F, 0x8258, 780}, {0x8260, 0x8279, 790}, {0x8281, 0x829A, 816},
      {0x829F, 0x82F1, 842}, {0x8340, 0x837E, 925}, {0x8380, 0x8396, 988}};
  for (const Range& w : kWidthRows) {
    bool found = std::any_of(fixed.begin(), fixed.end(), [&](const Range& r) {
      return r.first == w.first && r.last == w.last && r.firstCID == w.firstCID;
    });
    if (!found) Fail("the CMap lacks a width-deciding row");
  }
  for (const Range& r : fixed) {
    if (r.first > r.last || r.last > 0xFFFF) Fail("malformed row");
    if (r.firstCID + (r.last - r.first) > 0xFFFF) Fail("a CID does not fit 16 bits");
    bool isWidthRow =
        std::any_of(std::begin(kWidthRows), std::end(kWidthRows),
                    [&](const Range& w) { return r.first == w.first && r.last == w.last; });
    if (isWidthRow) continue;
    for (long cid = r.firstCID; cid <= r.firstCID + (r.last - r.first); ++cid) {
      if (HasWidthEntry(cid)) Fail("a row outside the width rows reaches a CID with a width");
    }
  }
  for (std::size_t i = 1; i < fixed.size(); ++i) {
    if (fixed[i].first <= fixed[i - 1].last) Fail("rows overlap");
  }
}

std::string Hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
  return buf;
}

void WriteRanges(std::ostringstream& out, const char* name, const std::vector<Range>& rows) {
  out << "constexpr TCIDRange k" << name << "[" << rows.size() << "] = {\n";
  for (const Range& r : rows) {
    int digits = r.last > 0xFF ? 4 : 2;
    out << "    {" << Hex(static_cast<unsigned>(r.first), digits) << ", "
        << Hex(static_cast<unsigned>(r.last), digits) << ", " << r.firstCID << "},\n";
  }
  out << "};\n\n";
}

std::string Generate(const std::string& cmapPath) {
  std::vector<Pair> pairs = ConvertAllUnits();
  std::vector<Range> fixed = ReadCMapRanges(cmapPath);
  std::sort(fixed.begin(), fixed.end(),
            [](const Range& a, const Range& b) { return a.first < b.first; });
  CheckRanges(fixed);
  // The rows cover the whole code space the converter produces, except the
  // control codes and the user-defined area, which have no CID in the CMap.
  for (const Pair& p : pairs) {
    bool inRow = std::any_of(fixed.begin(), fixed.end(), [&](const Range& r) {
      return static_cast<long>(p.code) >= r.first && static_cast<long>(p.code) <= r.last;
    });
    bool exempt = p.code < 0x20 || p.code == 0x7F || (p.code >= 0xF040 && p.code <= 0xF9FC);
    if (inRow == exempt) Fail("code " + Hex(p.code, 4) + " is unexpectedly (not) in a row");
  }
  std::vector<Range> proportional = fixed;
  for (Range& r : proportional) {
    if (r.first == 0x20) r.firstCID = 1;
  }

  std::ostringstream out;
  out << "// Generated by tools/cp932/gen_cp932 from glibc iconv \"CP932\" and Adobe's\n"
         "// CMap 90ms-RKSJ-H; do not edit. See the generator for what each table is.\n"
         "// clang-format off\n"
         "#include \"PdfJpCMap.h\"\n\n"
         "namespace marquill::pdf {\n\nnamespace {\n\n";
  out << "// Code page 932 ranges to Adobe-Japan1 CIDs, ordered by first code.\n";
  WriteRanges(out, "CIDRangesFixed", fixed);
  WriteRanges(out, "CIDRangesProportional", proportional);
  out << "// Every UTF-16 code unit that code page 932 encodes, ascending, with its\n"
         "// code: {unit, code}.\n";
  out << "constexpr TCP932Pair kCP932Pairs[" << pairs.size() << "] = {\n";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i % 6 == 0) out << "   ";
    out << " {" << Hex(pairs[i].unit, 4) << ", " << Hex(pairs[i].code, 4) << "},";
    if (i % 6 == 5 || i + 1 == pairs.size()) out << "\n";
  }
  out << "};\n\n}  // namespace\n\n"
         "constinit const std::span<const TCIDRange> CIDRangesFixed(kCIDRangesFixed);\n"
         "constinit const std::span<const TCIDRange> "
         "CIDRangesProportional(kCIDRangesProportional);\n"
         "constinit const std::span<const TCP932Pair> CP932Pairs(kCP932Pairs);\n\n"
         "}  // namespace marquill::pdf\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmap = kDefaultCMap;
  std::string output;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--cmap" && i + 1 < argc) {
      cmap = argv[++i];
    } else if (arg == "--check") {
      check = true;
    } else if (output.empty()) {
      output = arg;
    } else {
      Fail("usage: gen_cp932 [--cmap FILE] [--check] FILE");
    }
  }
  if (output.empty()) Fail("usage: gen_cp932 [--cmap FILE] [--check] FILE");
  std::string text = Generate(cmap);
  if (check) {
    std::ifstream in(output, std::ios::binary);
    std::ostringstream current;
    current << in.rdbuf();
    if (current.str() != text) {
      std::cerr << "gen_cp932: " << output << " is not what the converter gives now\n";
      return 1;
    }
    std::cout << output << " is current\n";
    return 0;
  }
  std::ofstream out(output, std::ios::binary);
  out << text;
  if (!out) Fail("cannot write " + output);
  return 0;
}
