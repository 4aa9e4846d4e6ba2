// Start-up and shutdown registration of the PDF library's font and image classes.
#include "PdfClassRegistration.h"

#include "marquill/pdf/PdfFonts.h"
#include "marquill/pdf/PdfImages.h"
#include "marquill/pdf/PdfJpFonts.h"

namespace marquill::pdf {

namespace {
bool gInitialized = false;
}  // namespace

void InitializePdfUnits() {
  if (gInitialized) return;
  gInitialized = true;
  RegisterStandardFonts();
  RegisterJapaneseFonts();
  RegisterImageClasses();
}

void FinalizePdfUnits() {
  if (!gInitialized) return;
  gInitialized = false;
  UnregisterImageClasses();
  UnregisterJapaneseFonts();
  UnregisterStandardFonts();
}

}  // namespace marquill::pdf
