// Reading PNG files through libpng.
//
// The result keeps the file's structure where a pixel format matches it:
// palette images of 1, 4 and 8 bits as pf1bit, pf4bit, pf8bit with the
// file's palette (2-bit ones as pf8bit); grey images as indexed bitmaps with a
// grey palette (1 bit as pf1bit, 2, 4 and 8 bits as pf8bit); colour images
// as pf24bit. Sixteen-bit samples are reduced to eight.
//
// Transparency has no place in the bitmap. It is flattened onto white, the
// colour of the paper the image is printed on: alpha channels and tRNS
// transparency blend each pixel (or palette entry) with white.
//
// A damaged, truncated or unsupported file, or one whose size is beyond the
// limits of platform/Bitmap.h, raises EInvalidGraphic whose message begins
// with the file's name. The target bitmap is changed only when the whole file
// was read.
#pragma once

#include <filesystem>
#include <string>

#include "marquill/platform/Bitmap.h"
#include "marquill/platform/Stream.h"

namespace marquill::platform {

// Reads a PNG file from `stream`, which holds nothing but the file, from
// position 0. `name` names the file in error messages.
void LoadPngFromStream(TStream& stream, TBitmap& bitmap, const std::string& name);
// Opens and reads the file; EFileError when it cannot be opened or read.
void LoadPngFromFile(const std::filesystem::path& path, TBitmap& bitmap);

}  // namespace marquill::platform
