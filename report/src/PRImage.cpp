// TPRImage: a picture (a logo) read from a BMP or PNG file, drawn into its bounds.
#include <algorithm>
#include <cstdio>
#include <string>

#include "PReportInternal.h"
#include "marquill/pdf/PdfImages.h"
#include "marquill/platform/BmpFile.h"
#include "marquill/platform/InputFile.h"
#include "marquill/platform/Stream.h"
#include "marquill/report/PReportItems.h"
#ifdef MARQUILL_REPORT_PNG
#include "marquill/platform/PngFile.h"
#endif

namespace marquill::report {

namespace {

// Far beyond a logo, and small enough that a stray huge file is refused instead of read.
constexpr std::uintmax_t kMaxPictureBytes = std::uintmax_t{64} << 20;

// The picture of a BMP or PNG file, told apart by their first bytes. The file is opened once,
// without blocking, and checked before it is read (a FIFO would wait for a writer for ever);
// the bytes decoded are those of the file checked.
std::unique_ptr<platform::TBitmap> ReadPicture(const std::string& fileName) {
  std::string bytes;
  try {
    platform::TInputFile file(fileName, "the picture file");
    bytes = file.ReadAll(kMaxPictureBytes);
  } catch (const platform::EFileError& e) {
    throw platform::Exception(std::string("TPRImage: ") + e.what());
  }
  if (bytes.size() < 8) {
    throw platform::Exception("TPRImage: cannot read the picture file \"" + fileName + "\"");
  }
  platform::TMemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  stream.SetPosition(0);
  const std::string_view magic(bytes.data(), 8);
  auto bitmap = std::make_unique<platform::TBitmap>();
  if (magic[0] == 'B' && magic[1] == 'M') {
    platform::LoadBmpFromStream(stream, *bitmap, fileName);
    return bitmap;
  }
  if (magic == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
#ifdef MARQUILL_REPORT_PNG
    platform::LoadPngFromStream(stream, *bitmap, fileName);
    return bitmap;
#else
    throw platform::Exception("TPRImage: \"" + fileName +
                              "\" is a PNG file, and this build reads BMP files only");
#endif
  }
  throw platform::Exception("TPRImage: \"" + fileName + "\" is neither a BMP nor a PNG file");
}

}  // namespace

TPRImage::TPRImage() = default;
TPRImage::~TPRImage() = default;

// A new name also drops a picture given by SetPicture, and the next call of Picture reads the new
// file. The same name again changes nothing, so a file altered on disk is not read again this way.
void TPRImage::SetFileName(std::string value) {
  if (value == FFileName) return;
  FFileName = std::move(value);
  FPicture.reset();
  FPictureRead = false;
  FImageCanvas = nullptr;
  Invalidate();
}

void TPRImage::SetProportional(bool value) {
  if (value == FProportional) return;
  FProportional = value;
  Invalidate();
}

void TPRImage::SetPicture(std::unique_ptr<platform::TBitmap> picture) {
  FPicture = std::move(picture);
  // Marks the picture as read so that Picture does not load FFileName over it. This holds for null
  // too, which leaves the item without a picture although a file name may be set.
  FPictureRead = true;
  // Makes the next Print add a new image object; otherwise the document would go on showing the
  // old picture.
  FImageCanvas = nullptr;
  Invalidate();
}

const platform::TBitmap* TPRImage::Picture() const {
  if (!FPictureRead) {
    FPictureRead = true;
    if (!FFileName.empty()) FPicture = ReadPicture(FFileName);
  }
  return FPicture.get();
}

TRect TPRImage::PictureRect(const TRect& rect) const {
  const platform::TBitmap* picture = Picture();
  if (!FProportional || picture == nullptr || picture->Width() <= 0 || picture->Height() <= 0 ||
      rect.IsEmpty()) {
    return rect;
  }
  // The largest box of the picture's aspect ratio inside `rect`, centred, in whole units.
  const long double scale = std::min(static_cast<long double>(rect.Width()) / picture->Width(),
                                     static_cast<long double>(rect.Height()) / picture->Height());
  // A picture of 400 by 200 in a box of 100 by 100 has the scale 0.25 and becomes 100 by 50,
  // placed 25 units below the top. At least one unit is kept each way, so a very long, narrow
  // picture does not vanish.
  const int w = std::max(1, RoundHalfEven(picture->Width() * scale));
  const int h = std::max(1, RoundHalfEven(picture->Height() * scale));
  const int left = rect.Left + (rect.Width() - w) / 2;
  const int top = rect.Top + (rect.Height() - h) / 2;
  return {left, top, left + w, top + h};
}

void TPRImage::Print(TPRCanvas& canvas, TRect rect) {
  const platform::TBitmap* picture = Picture();
  if (picture == nullptr || picture->Width() <= 0 || picture->Height() <= 0) return;
  pdf::TPdfCanvas& pdf = *canvas.PdfCanvas();
  // FImage belongs to the document it was added to, so it may be used again only for the same
  // canvas and the same document. The serial tells apart documents made one after another on one
  // canvas.
  if (FImageCanvas != &canvas || FImageSerial != canvas.FDocumentSerial || FImage == nullptr) {
    pdf::TPdfBitmapImage factory;
    FImage = &pdf.Doc()->AddImage(factory.CreateImage(*picture));
    FImageCanvas = &canvas;
    FImageSerial = canvas.FDocumentSerial;
  }
  const TRect box = PictureRect(rect);
  const float pageHeight = static_cast<float>(pdf.GetPageHeight());
  // PDF heights count upwards from the bottom of the page: on a page 842 high, Top 10 and Bottom
  // 60 become 832 and 782.
  pdf.DrawImage(*FImage, pdf::MakePdfRect(static_cast<float>(box.Left), pageHeight - box.Top,
                                          static_cast<float>(box.Right), pageHeight - box.Bottom));
}

void TPRImage::Paint(platform::TCanvasSurface& canvas) {
  const TRect client = ClientRect();
  const platform::TBitmap* picture = nullptr;
  try {
    picture = Picture();
  } catch (const std::exception&) {
    picture = nullptr;  // the design view shows the empty frame; printing says why
  }
  if (picture != nullptr && picture->Width() > 0 && picture->Height() > 0) {
    canvas.StretchDraw(PictureRect(client), *picture);
    return;
  }
  canvas.Pen().Color = 0x808080;
  canvas.Pen().Style = platform::psDot;
  canvas.Pen().Width = 1;
  canvas.Brush().Style = platform::bsClear;
  canvas.Rectangle(client);
}

}  // namespace marquill::report
