// XMP metadata packets from the document information.
#include "marquill/pdf/PdfXmp.h"

#include <cctype>

namespace marquill::pdf {

// Turns document information into one XMP string: BuildXmpPacket writes the wrapper and a property
// for each field that has text, passing field text through XmlEscape. XmpDateFromPdfDate is not
// called here, so dates must reach the packet already converted; its empty result for an
// unreadable date makes the packet leave that date out. The functions share no state.
std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control characters other than tab and line ends are not XML.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        // Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 sequences stay whole.
        out.push_back(c);
    }
  }
  return out;
}

// Rearranges the digits by position without checking their ranges: D:20240131094500+01'00' becomes
// 2024-01-31T09:45:00+01:00.
std::string XmpDateFromPdfDate(std::string_view pdf) {
  if (pdf.substr(0, 2) == "D:") pdf.remove_prefix(2);
  // All fields down to the seconds are required; a shorter PDF date such as D:2024 gives an empty
  // string.
  if (pdf.size() < 14) return {};
  for (int i = 0; i < 14; ++i) {
    // The cast matters because isdigit is undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(pdf[i]))) return {};
  }
  std::string out;
  out.append(pdf.substr(0, 4)).append("-").append(pdf.substr(4, 2)).append("-");
  out.append(pdf.substr(6, 2)).append("T").append(pdf.substr(8, 2)).append(":");
  out.append(pdf.substr(10, 2)).append(":").append(pdf.substr(12, 2));
  // The zone is optional. An offset needs six characters, so the closing apostrophe may be
  // missing; any other form leaves the time without a zone.
  const std::string_view zone = pdf.substr(14);
  if (zone == "Z") {
    out.push_back('Z');
  } else if (zone.size() >= 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == '\'') {
    out.push_back(zone[0]);
    out.append(zone.substr(1, 2)).append(":").append(zone.substr(4, 2));
  }
  return out;
}

std::string BuildXmpPacket(const TXmpMetadata& m) {
  std::string x;
  // The BOM-less UTF-8 packet with the id every reader looks for.
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
  x += "<dc:format>application/pdf</dc:format>\n";
  if (!m.Title.empty()) {
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlEscape(m.Title) +
         "</rdf:li></rdf:Alt></dc:title>\n";
  }
  if (!m.Author.empty()) {
    x += "<dc:creator><rdf:Seq><rdf:li>" + XmlEscape(m.Author) +
         "</rdf:li></rdf:Seq></dc:creator>\n";
  }
  if (!m.Subject.empty()) {
    x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlEscape(m.Subject) +
         "</rdf:li></rdf:Alt></dc:description>\n";
  }
  x += "</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
  if (!m.CreatorTool.empty())
    x += "<xmp:CreatorTool>" + XmlEscape(m.CreatorTool) + "</xmp:CreatorTool>\n";
  if (!m.CreateDate.empty())
    x += "<xmp:CreateDate>" + XmlEscape(m.CreateDate) + "</xmp:CreateDate>\n";
  if (!m.ModifyDate.empty()) {
    x += "<xmp:ModifyDate>" + XmlEscape(m.ModifyDate) + "</xmp:ModifyDate>\n";
    // The metadata date has no field of its own and repeats the modification date.
    x += "<xmp:MetadataDate>" + XmlEscape(m.ModifyDate) + "</xmp:MetadataDate>\n";
  }
  x += "</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
  if (!m.Keywords.empty()) x += "<pdf:Keywords>" + XmlEscape(m.Keywords) + "</pdf:Keywords>\n";
  if (!m.Producer.empty()) x += "<pdf:Producer>" + XmlEscape(m.Producer) + "</pdf:Producer>\n";
  x += "</rdf:Description>\n";
  // These go in unescaped as siblings of the descriptions above, so each must be well-formed XML
  // that declares any prefix not bound on the enclosing elements.
  for (const std::string& extra : m.ExtraDescriptions) x += extra + "\n";
  x += "</rdf:RDF>\n</x:xmpmeta>\n";
  // Room to edit the packet in place, as the format recommends.
  for (int i = 0; i < 20; ++i) x += std::string(99, ' ') + "\n";
  // The "w" marks the packet as writable in place, which the padding before it serves.
  x += "<?xpacket end=\"w\"?>";
  return x;
}

}  // namespace marquill::pdf
