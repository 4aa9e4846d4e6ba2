// Reading back the exported slip files with the real PDF tools.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/PdfStructure.h"
#include "support/TestSupport.h"

namespace marquill::app::checks {

// qpdf --check passes and the structure is sound.
inline void ExpectSoundPdf(const std::string& file) {
  auto check = test::Run("qpdf --check " + test::Quote(file));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos)
      << check.output;
  for (const auto& problem : test::CheckPdfStructure(test::ReadFile(file))) {
    ADD_FAILURE() << file << ": " << problem;
  }
}

inline nlohmann::json QpdfJson(const std::string& file) {
  auto dump = test::Run("qpdf --json " + test::Quote(file) + " 2>/dev/null");
  EXPECT_EQ(dump.exitCode, 0);
  return nlohmann::json::parse(dump.output);
}

inline int PageCount(const nlohmann::json& json) {
  return static_cast<int>(json["pages"].size());
}

// The catalog (object 1).
inline nlohmann::json Catalog(const nlohmann::json& json) {
  for (const auto& section : json["qpdf"]) {
    if (section.contains("obj:1 0 R")) return section["obj:1 0 R"]["value"];
  }
  return {};
}

// "title@page;" for each top-level bookmark.
inline std::string Bookmarks(const nlohmann::json& json) {
  std::string out;
  for (const auto& e : json["outlines"]) {
    out += e["title"].get<std::string>() + "@" + std::to_string(e["destpageposfrom1"].get<int>()) +
           ";";
  }
  return out;
}

// The text of one page (1-based) as pdftotext lays it out.
inline std::string PageText(const std::string& file, int page) {
  auto r = test::Run("pdftotext -layout -f " + std::to_string(page) + " -l " +
                     std::to_string(page) + " " + test::Quote(file) + " -");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The Japanese faces' hyphen comes back as U+2011; compare with "-".
  std::string text = r.output;
  // Erased and set rather than replace(at, 3, "-"), which trips GCC 12's
  // false -Wrestrict at -O2.
  for (std::size_t at; (at = text.find("\u2011")) != std::string::npos;) {
    text.erase(at + 1, 2);
    text[at] = '-';
  }
  return text;
}

// The last line of a page's text, without its leading blanks (the page
// number in the slip layout).
inline std::string LastLine(const std::string& text) {
  std::string t = text.substr(0, text.find_last_not_of("\n\f ") + 1);
  t = t.substr(t.find_last_of('\n') + 1);
  return t.substr(t.find_first_not_of(' '));
}

// Product numbers (such as "A-1001") on a page: the filled item rows.
inline std::vector<std::string> ProductNumbers(const std::string& text) {
  std::vector<std::string> found;
  std::regex pattern("[A-Z]-[0-9]{4}");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  return found;
}

// The content stream of the first page: the first stream that holds text.
inline std::string FirstPageContent(const std::string& file) {
  std::string bytes = test::ReadFile(file);
  std::size_t at = 0;
  while ((at = bytes.find("stream\r\n", at)) != std::string::npos) {
    std::size_t begin = at + 8;
    std::size_t end = bytes.find("endstream", begin);
    if (end == std::string::npos) break;
    std::string content = bytes.substr(begin, end - begin);
    if (content.find("BT\n") != std::string::npos) return content;
    at = end;
  }
  return {};
}

}  // namespace marquill::app::checks
