// The BMP file layout: a 14-byte file header, an information header (12
// bytes in the old core form, 40 or more otherwise), an optional colour
// table and the pixel rows, bottom row first unless the height is negative.
#ifndef TILVEX_PICTURE_BMP_FORMAT_H_
#define TILVEX_PICTURE_BMP_FORMAT_H_

#include <cstdint>

#include "picture/picture.h"

namespace tilvex {

class Raster;

inline constexpr int kBmpFileHeaderSize = 14;
inline constexpr int kBmpCoreHeaderSize = 12;
inline constexpr int kBmpInfoHeaderSize = 40;

enum BmpCompression : std::uint32_t {
  kBmpRgb = 0,
  kBmpRle8 = 1,
  kBmpRle4 = 2,
  kBmpBitFields = 3,
};

inline constexpr char kBitmapNotValid[] = "Bitmap image is not valid";

// Reads a device-independent bitmap (information header, colour table and
// pixels, no file header) into `raster`. `pixel_offset`, when non-zero, is
// the pixels' offset from the start of `dib` as the file header gives it.
// Run-length encoded pixels are decoded into a 32-bit raster; the result
// says whether they were.
bool ReadDib(ByteSpan dib, std::size_t pixel_offset, Raster& raster);

// Appends the BMP file form of a raster (its depth, no compression).
void WriteBmp(const Raster& raster, Bytes& out);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_BMP_FORMAT_H_
