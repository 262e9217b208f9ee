// The BMP file layout: a 14-byte file header, an information header (12
// bytes in the old core form, 40 or more otherwise), an optional colour
// table and the pixel rows, bottom row first unless the height is negative.
#ifndef TILVEX_PICTURE_BMP_FORMAT_H_
#define TILVEX_PICTURE_BMP_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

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

// Where the pixels of a BMP file lie, from its headers and colour table.
struct BmpLayout {
  int width = 0;
  int height = 0;  // positive
  int bits_per_pixel = 0;
  bool compressed = false;  // run-length encoded
  bool top_down = false;
  std::vector<Color> palette;
  ColorMasks masks;
  std::size_t pixels_at = 0;  // from the start of the file
  std::size_t data_size = 0;  // pixel bytes the file holds
  std::size_t stride = 0;
};

// Reads the layout from the head of a file of `file_size` bytes, with the
// reader's checks and messages; the head must reach past the colour table.
BmpLayout ReadBmpLayout(ByteSpan head, std::size_t file_size);

// Appends the BMP file form of a raster (its depth, no compression).
void WriteBmp(const Raster& raster, Bytes& out);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_BMP_FORMAT_H_
