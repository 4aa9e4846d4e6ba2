// XMP metadata packets: the document information as RDF/XML, for the
// catalog's Metadata stream. A writer of its own so that profiles that
// require more metadata (identification schemas, extension schemas) add
// their descriptions to the same packet.
#pragma once

#include "marquill/platform/Export.h"

#include <string>
#include <string_view>
#include <vector>

namespace marquill::pdf {

// The properties of the packet, as UTF-8 text; an empty one is left out.
struct MARQUILL_API TXmpMetadata {
  std::string Title;        // dc:title (x-default)
  std::string Author;       // dc:creator (one entry)
  std::string Subject;      // dc:description (x-default)
  std::string Keywords;     // pdf:Keywords
  std::string CreatorTool;  // xmp:CreatorTool (the information's Creator)
  std::string Producer;     // pdf:Producer
  std::string CreateDate;   // xmp:CreateDate, ISO 8601 (XmpDateFromPdfDate)
  std::string ModifyDate;   // xmp:ModifyDate and xmp:MetadataDate
  // Further rdf:Description elements, written as given inside rdf:RDF after
  // the ones above (each a complete element declaring its namespaces).
  std::vector<std::string> ExtraDescriptions;
};

// The whole packet: the xpacket processing instructions, x:xmpmeta and
// rdf:RDF, padded with white space so that it can be edited in place.
MARQUILL_API std::string BuildXmpPacket(const TXmpMetadata& metadata);
// Text escaped for XML character data and attribute values.
MARQUILL_API std::string XmlEscape(std::string_view text);
// "D:YYYYMMDDHHmmSS" with an optional "Z" or "+HH'mm'" as ISO 8601
// ("YYYY-MM-DDTHH:mm:SS" with the same offset); empty for anything else.
MARQUILL_API std::string XmpDateFromPdfDate(std::string_view pdfDate);

}  // namespace marquill::pdf
