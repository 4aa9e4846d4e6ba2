// PDF values and how each one writes itself in PDF syntax.
//
// Ownership: a direct value belongs to exactly one holder. Putting it into an
// array or a dictionary hands it over (std::unique_ptr); the container frees it
// when it is removed, replaced or destroyed. An indirect value belongs to the
// object registry (TPdfObjectMgr); containers given one store a fresh
// TPdfVirtualObject carrying its number and resolve it through the registry.
//
// The values are declared in PdfObject.h and PdfStream.h; this header
// gives both.
#pragma once

#include "marquill/pdf/PdfObject.h"
#include "marquill/pdf/PdfStream.h"
