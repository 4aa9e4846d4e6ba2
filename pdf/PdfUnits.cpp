#include "pdf/PdfUnits.h"

#include "pdf/PdfFonts.h"
#include "pdf/PdfImages.h"

namespace marquill::pdf {

namespace {
bool gInitialized = false;
}  // namespace

void InitializePdfUnits() {
  if (gInitialized) return;
  gInitialized = true;
  RegisterStandardFonts();
  RegisterImageClasses();
}

void FinalizePdfUnits() {
  if (!gInitialized) return;
  gInitialized = false;
  UnregisterImageClasses();
  UnregisterStandardFonts();
}

}  // namespace marquill::pdf
