// Reading Windows bitmap files (.bmp).
//
// Accepted: the OS/2 1.x core header (12 bytes) and the Windows info
// headers of 40, 52, 56, 108 and 124 bytes; bottom-up and top-down row
// order; 1, 4 and 8 bits per pixel with a palette (of any length up to the
// format's index count); 16 bits per pixel as 5-5-5 or with bit-field masks
// (5-6-5 and any other contiguous masks); 24 bits; 32 bits, plain or with
// bit-field masks. The result keeps the file's depth where a pixel format
// matches it: 1, 4, 8 bits as pf1bit, pf4bit, pf8bit with the file's
// palette; 16-bit 5-5-5 as pf15bit, 5-6-5 as pf16bit, other 16-bit masks as
// pf24bit; 24 bits as pf24bit; 32 bits as pf32bit. Alpha is ignored.
//
// Refused with EInvalidGraphic, whose message begins with the file's name
// and says what is wrong: a missing "BM" signature, an unknown header,
// compressed pixels (RLE, embedded JPEG or PNG), an unsupported depth,
// masks that are not contiguous, sizes beyond the limits of platform/Bitmap.h,
// offsets pointing outside the file, and a file too short for the pixels it
// announces. All checks happen before the pixel memory is allocated, and
// the target bitmap is changed only when the whole file was read.
#pragma once

#include <filesystem>
#include <string>

#include "marquill/platform/Bitmap.h"
#include "marquill/platform/Stream.h"

namespace marquill::platform {

// Reads a bitmap file from `stream`, which holds nothing but the file, from
// position 0. `name` names the file in error messages.
void LoadBmpFromStream(TStream& stream, TBitmap& bitmap, const std::string& name);
// Opens and reads the file; EFileError when it cannot be opened or read.
void LoadBmpFromFile(const std::filesystem::path& path, TBitmap& bitmap);

}  // namespace marquill::platform
