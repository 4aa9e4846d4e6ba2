// Start-up and shutdown registration of the PDF library's font and image classes.
#include "PdfClassRegistration.h"

#include <mutex>

#include "marquill/pdf/PdfFonts.h"
#include "marquill/pdf/PdfImages.h"
#include "marquill/pdf/PdfJpFonts.h"

namespace marquill::pdf {

namespace {
// Documents on several threads may each make sure the units are started.
std::mutex gUnitsMutex;
bool gInitialized = false;
}  // namespace

void InitializePdfUnits() {
  const std::lock_guard lock(gUnitsMutex);
  if (gInitialized) return;
  gInitialized = true;
  RegisterStandardFonts();
  RegisterJapaneseFonts();
  RegisterImageClasses();
}

void FinalizePdfUnits() {
  const std::lock_guard lock(gUnitsMutex);
  if (!gInitialized) return;
  gInitialized = false;
  UnregisterImageClasses();
  UnregisterJapaneseFonts();
  UnregisterStandardFonts();
}

}  // namespace marquill::pdf
