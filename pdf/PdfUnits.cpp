#include "pdf/PdfUnits.h"

#include <mutex>

#include "pdf/PdfFonts.h"
#include "pdf/PdfImages.h"
#include "pdf/PdfJpFonts.h"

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
