#include "pdf/PdfUnits.h"

#include "pdf/PdfFonts.h"
#include "pdf/PdfJpFonts.h"

namespace marquill::pdf {

namespace {
bool gInitialized = false;
}  // namespace

void InitializePdfUnits() {
  if (gInitialized) return;
  gInitialized = true;
  RegisterStandardFonts();
  RegisterJapaneseFonts();
}

void FinalizePdfUnits() {
  if (!gInitialized) return;
  gInitialized = false;
  UnregisterJapaneseFonts();
  UnregisterStandardFonts();
}

}  // namespace marquill::pdf
