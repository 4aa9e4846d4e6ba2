// A program that places images without making a document: the image factory is found by
// name from the start, although nothing links the document unit's start-up object.
#include <gtest/gtest.h>

#include "marquill/pdf/PdfImages.h"
#include "marquill/platform/Bitmap.h"

namespace marquill::pdf {
namespace {

TEST(PdfImageClassesWithoutADocument, BitmapFactoryIsRegisteredAtStartUp) {
  const auto* factory = TPdfImageClasses::Instance().Find(u"Pdf-Bitmap");
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<TPdfImageCreator> creator = (*factory)();
  platform::TBitmap bitmap(2, 1, platform::pf24bit);
  std::unique_ptr<TPdfImage> image = creator->CreateImage(bitmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Dictionary().NumberByKey(u"Width")->Value(), 2);
}

}  // namespace
}  // namespace marquill::pdf
