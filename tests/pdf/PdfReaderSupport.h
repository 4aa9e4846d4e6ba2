// Documents written with the canvas and read back by the real PDF readers:
// pdftotext (poppler), mutool (MuPDF), ghostscript's txtwrite, pypdf and
// pdf.js.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "marquill/pdf/PdfDoc.h"
#include "marquill/platform/Stream.h"
#include "marquill/platform/Text.h"
#include "support/TestSupport.h"

namespace marquill::pdf::test {

// One line of text in a face.
struct TextLine {
  std::u16string Font;
  std::u16string Text;
};

// A page per group of lines, one line every 40 points from the top, at the
// left margin: far enough apart that no reader joins or reorders them.
inline void WriteLinesDocument(const std::string& file, TPdfOutputProfile profile,
                               const std::vector<std::vector<TextLine>>& pages) {
  TPdfDoc doc;
  doc.SetOutputProfile(profile);
  doc.NewDocument();
  for (const auto& lines : pages) {
    doc.AddPage();
    TPdfCanvas& canvas = doc.Canvas();
    float y = 780;
    for (const TextLine& line : lines) {
      canvas.SetFont(line.Font, 14);
      canvas.BeginText();
      canvas.MoveTextPosition(40, y);
      canvas.ShowText(line.Text);
      canvas.EndText();
      y -= 40;
    }
  }
  platform::TFileStream out(file);
  doc.SaveToStream(out);
}

// The non-empty lines of a text, trailing and leading blanks removed.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    for (char& c : line) {
      if (c == '\f' || c == '\r') c = ' ';
    }
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    lines.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
  }
  return lines;
}

// The folder pdf.js was installed into (by CMake; see tools/pdfjs).
inline std::string PdfJsFolder() {
#ifdef MARQUILL_PDFJS_DIR
  return MARQUILL_PDFJS_DIR;
#else
  return {};
#endif
}

struct Reader {
  const char* Name;
  const char* Tool;  // the program that must be there
  // The command line that prints the text of FILE (quoted).
  std::string (*Command)(const std::string& quotedFile);
};

inline const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers = {
      {"pdftotext", "pdftotext",
       [](const std::string& f) { return "pdftotext -enc UTF-8 " + f + " - 2>&1"; }},
      {"mutool", "mutool",
       [](const std::string& f) {  // MuPDF prints a warning of its build on standard output.
         return "mutool draw -q -F txt -o - " + f + " 2>/dev/null | sed '/^warning: ICC/d'";
       }},
      {"ghostscript", "gs",
       [](const std::string& f) {
         return "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- " + f + " 2>&1";
       }},
      {"pypdf", "/usr/bin/python3",
       [](const std::string& f) {
         return std::string(
                    "/usr/bin/python3 -c \"import sys, pypdf; r = pypdf.PdfReader(sys.argv[1]); "
                    "print('\\n'.join(p.extract_text() for p in r.pages))\" ") +
                f + " 2>&1";
       }},
      {"pdf.js", "node",
       [](const std::string& f) {
         // Only the text is compared: pdf.js's own warnings (standard error)
         // are shown when the run fails, never mixed into the text.
         return "{ e=$(mktemp); MARQUILL_PDFJS=" + marquill::test::Quote(PdfJsFolder()) + " node " +
                marquill::test::Quote(std::string(MARQUILL_SOURCE_DIR) +
                                      "/tools/pdfjs/pdfjs_text.mjs") +
                " " + f + " 2>\"$e\"; s=$?; [ $s -eq 0 ] || cat \"$e\"; rm -f \"$e\"; exit $s; }";
       }},
  };
  return readers;
}

}  // namespace marquill::pdf::test
