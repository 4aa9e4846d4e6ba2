#include "pdf/PdfUnits.h"

#include "pdf/PdfFonts.h"

namespace marquill::pdf {

namespace {
bool gInitialized = false;
}  // namespace

void InitializePdfUnits() {
  if (gInitialized) return;
  gInitialized = true;
  RegisterStandardFonts();
}

void FinalizePdfUnits() {
  if (!gInitialized) return;
  gInitialized = false;
  UnregisterStandardFonts();
}

}  // namespace marquill::pdf
