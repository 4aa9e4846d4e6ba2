// Start-up and shutdown of the PDF units: each unit that provides classes
// found by name (fonts, images) registers them here. Both calls are
// idempotent; the document unit calls them itself before the first
// document can ask for a font, and at exit.
#pragma once

#include "marquill/platform/Export.h"

#include "marquill/pdf/PdfDoc.h"

namespace marquill::pdf {

MARQUILL_API void InitializePdfUnits();
MARQUILL_API void FinalizePdfUnits();

}  // namespace marquill::pdf
