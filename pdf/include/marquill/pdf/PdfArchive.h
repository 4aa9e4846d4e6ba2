// Archival documents: PDF/A-3b (ISO 19005-3, level B) and the files a document carries
// (associated files, such as an invoice's data beside its printed form).
//
// What a PDF/A-3b document written by TPdfDoc has (TPdfDoc::SetPdfA): XMP metadata that
// identifies the part and level (pdfaid) and mirrors the document information, an output
// intent with the embedded ICC profile its colours are meant in, the trailer's ID, the
// binary header comment, every font embedded (the modern profile, which PDF/A needs) and
// no encryption. An attachment (TPdfDoc::AttachFile) is an embedded file stream with its
// MIME type and modification date, a Filespec dictionary with its relationship to the
// document, listed in the catalog's /AF and its EmbeddedFiles name tree.
#pragma once

#include <string>

#include "marquill/platform/DateTime.h"
#include "marquill/platform/Export.h"

namespace marquill::pdf {

struct MARQUILL_API TPdfAOptions {
  // The bytes of an ICC profile for RGB (an sRGB profile: colord's sRGB.icc).
  std::string IccProfile;
  std::string OutputConditionIdentifier = "sRGB IEC61966-2.1";
};

// Reads an ICC profile file; EPdfInvalidValue when it cannot be read or is not an RGB
// display or colour space profile.
MARQUILL_API TPdfAOptions PdfAOptionsFromIccFile(const std::string& path);

struct MARQUILL_API TPdfAttachment {
  std::u16string FileName;                   // as the reader offers it: "invoice.xml"
  std::string Bytes;                         // the file's content, embedded as it is
  std::string MimeType;                      // "text/xml"
  std::string Relationship = "Alternative";  // Source, Data, Alternative, Supplement
  std::u16string Description;                // optional
  platform::TDateTime ModDate = 0;           // local time; 0: when the document is saved
};

}  // namespace marquill::pdf
