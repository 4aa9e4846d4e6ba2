// Writes a minimal one-page PDF file, built from the value layer by hand.
#include <cstdio>
#include <exception>

#include "pdf/PdfDoc.h"
#include "platform/Stream.h"

using namespace marquill::pdf;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
    return 2;
  }
  try {
    TPdfXref xref;
    TPdfHeader header;
    TPdfTrailer trailer(&xref);
    auto& catalog = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
    catalog.PutNameItem(u"Type", u"Catalog");
    auto& info = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
    info.PutItem(u"Producer", std::make_unique<TPdfText>(u"Marquill version 0.9"));
    auto& pages = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
    pages.PutNameItem(u"Type", u"Pages");
    pages.PutItem(u"Kids", std::make_unique<TPdfArray>(&xref));
    catalog.PutItem(u"Pages", pages);
    auto& page = RegisterObject(xref, std::make_unique<TPdfDictionary>(&xref));
    pages.ArrayByKey(u"Kids")->Add(page);
    pages.PutNumberItem(u"Count", 1);
    page.PutNameItem(u"Type", u"Page");
    page.PutItem(u"Parent", pages);
    page.PutItem(u"MediaBox", MakeNumberArray(&xref, {0, 0, 596, 842}));
    auto font = std::make_unique<TPdfDictionary>(&xref);
    font->PutNameItem(u"Type", u"Font");
    font->PutNameItem(u"Subtype", u"Type1");
    font->PutNameItem(u"BaseFont", u"Helvetica");
    auto fonts = std::make_unique<TPdfDictionary>(&xref);
    fonts->PutItem(u"F0", std::move(font));
    auto resources = std::make_unique<TPdfDictionary>(&xref);
    resources->PutItem(u"Font", std::move(fonts));
    page.PutItem(u"Resources", std::move(resources));
    auto& contents = RegisterObject(xref, std::make_unique<TPdfStream>(&xref));
    contents.Bytes().Write("BT\n/F0 24 Tf\n72 770 Td\n(Hello from Marquill) Tj\nET\n");
    page.PutItem(u"Contents", contents);
    trailer.Dictionary().PutItem(u"Root", catalog);
    trailer.Dictionary().PutItem(u"Info", info);

    marquill::platform::TFileStream out(argv[1]);
    header.WriteTo(out);
    for (int i = 1; i < xref.EntryCount(); ++i) {
      auto position = static_cast<std::int32_t>(out.Position());
      xref.EntryAt(i).Value()->WriteIndirect(out);
      xref.EntryAt(i).SetByteOffset(position);
    }
    trailer.SetXrefAddress(static_cast<std::int32_t>(out.Position()));
    xref.WriteTo(out);
    trailer.Dictionary().NumberByKey(u"Size")->SetValue(xref.EntryCount());
    trailer.WriteTo(out);
    out.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hello_pdf: %s\n", e.what());
    return 1;
  }
  return 0;
}
