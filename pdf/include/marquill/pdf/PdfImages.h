// Image XObjects made from platform bitmaps.
//
// An image factory turns a graphic into a TPdfImage: a direct stream whose
// dictionary describes the pixels and whose bytes are the uncompressed
// samples, eight bits each. Indexed bitmaps (1, 4 or 8 bits) become an
// indexed image with one byte per pixel and a 256-entry colour table; every
// other bitmap becomes a DeviceRGB image with red, green and blue per pixel.
// Rows run from the top, each exactly Width samples long.
//
// The factories are found by name: RegisterImageClasses() puts
// TPdfBitmapImage under "Pdf-Bitmap" into TPdfImageClasses.
//
// JPEG files are placed as they are (CreateJpegImage): the file's bytes
// become the stream under the DCTDecode filter, and only its frame header is
// read, for the size and the colour space.
#pragma once

#include "marquill/platform/Export.h"

#include <filesystem>
#include <memory>
#include <string_view>

#include "marquill/pdf/PdfTypes.h"
#include "marquill/platform/Bitmap.h"
#include "marquill/platform/ClassRegistry.h"

namespace marquill::pdf {

// A bitmap that cannot be turned into an image as asked.
class MARQUILL_API EPdfInvalidImageFormat : public Exception {
 public:
  using Exception::Exception;
};

// Base of the image factories.
class MARQUILL_API TPdfImageCreator {
 public:
  TPdfImageCreator() = default;
  virtual ~TPdfImageCreator() = default;
  TPdfImageCreator(const TPdfImageCreator&) = delete;
  TPdfImageCreator& operator=(const TPdfImageCreator&) = delete;

  // A new image (owned by the caller) showing `graphic`; the base makes none.
  virtual std::unique_ptr<TPdfImage> CreateImage(const platform::TGraphic& graphic);

 protected:
  // The colour space [/Indexed /DeviceRGB 255 <table>] of an 8-bit bitmap.
  // The table lists 256 entries; those the palette does not deliver are
  // black. Raises EPdfInvalidImageFormat for another pixel format or when
  // the palette delivers no entry.
  std::unique_ptr<TPdfArray> CreateIndexedColorSpace(const platform::TBitmap& bitmap) const;
};

// Builds images from a copy of the graphic, converted to 8 bits (indexed
// sources) or 24 bits (all others); the caller's graphic is never changed.
class MARQUILL_API TPdfBitmapImage : public TPdfImageCreator {
 public:
  std::unique_ptr<TPdfImage> CreateImage(const platform::TGraphic& graphic) override;
};

using TPdfImageClasses = platform::TClassRegistry<TPdfImageCreator>;

// What CreateJpegImage reads from a JPEG file's frame header.
struct MARQUILL_API TJpegInfo {
  int Width = 0;
  int Height = 0;
  int Components = 0;        // 1 grey, 3 YCbCr or RGB, 4 CMYK or YCCK
  bool Progressive = false;  // SOF2 rather than SOF0/SOF1
  bool AdobeMarker = false;  // an APP14 "Adobe" segment: CMYK samples stored inverted
};

// The frame header of the JPEG file in `bytes`. Raises EPdfInvalidImageFormat
// naming what is wrong for anything that is not an 8-bit baseline, extended
// or progressive Huffman-coded JPEG with 1, 3 or 4 components (lossless,
// hierarchical and arithmetic-coded files, 12-bit samples, a truncated or
// foreign file).
MARQUILL_API TJpegInfo ReadJpegInfo(std::string_view bytes);
// An image showing the JPEG file in `bytes` without decoding it: the bytes
// as they are under /DCTDecode, DeviceGray, DeviceRGB or DeviceCMYK by the
// number of components (an Adobe CMYK file with the inverting Decode array).
MARQUILL_API std::unique_ptr<TPdfImage> CreateJpegImage(std::string_view bytes);
// The same for a file; a file that cannot be read raises platform::EFileError.
MARQUILL_API std::unique_ptr<TPdfImage> LoadJpegImage(const std::filesystem::path& file);
}  // namespace marquill::pdf

// The image registry is made in the image unit, with "Pdf-Bitmap" in it from the first
// look, so a program that places images without ever making a document (whose unit
// would otherwise run the start-up registration) finds the factory too.
template <>
marquill::pdf::TPdfImageClasses& marquill::pdf::TPdfImageClasses::Instance();

namespace marquill::pdf {

// Start-up and shutdown of the image unit.
MARQUILL_API void RegisterImageClasses();
MARQUILL_API void UnregisterImageClasses();

}  // namespace marquill::pdf
