// An encrypted document: AES-256 with a user password to open it and an
// owner password to change it; readers opening it with the user password
// may print it but not copy its text.
#include <cstdio>
#include <exception>

#include "marquill/pdf/PdfDoc.h"

using namespace marquill::pdf;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
    return 2;
  }
  try {
    TPdfDoc doc;
    TPdfEncryption encryption;
    encryption.UserPassword = "見る";  // UTF-8
    encryption.OwnerPassword = "owner-secret";
    encryption.AllowCopy = false;
    encryption.AllowModify = false;
    doc.SetEncryption(encryption);  // before NewDocument
    doc.SetXmpMetadata(true);
    doc.NewDocument();
    doc.Info().SetTitle("Confidential invoice");
    doc.AddPage();
    TPdfCanvas& canvas = doc.Canvas();
    canvas.SetFont("Arial", 18);
    canvas.TextRect(MakePdfRect(72, 790, 524, 770), "Confidential", taLeftJustify, false);
    canvas.SetFont("Gothic", 14);
    canvas.TextRect(MakePdfRect(72, 750, 524, 735), "請求金額 12,345円", taLeftJustify, false);
    doc.SaveToFile(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "encrypted: %s\n", e.what());
    return 1;
  }
  return 0;
}
