// The BMP file layout: a 14-byte file header ("BM", the file size, two
// reserved words, the offset of the pixels) before a device-independent
// bitmap (dib.h), rows bottom row first unless the height is negative.
#ifndef TILVEX_PICTURE_BMP_FORMAT_H_
#define TILVEX_PICTURE_BMP_FORMAT_H_

#include <cstddef>
#include <cstdint>

#include "picture/bmp/dib.h"
#include "picture/limits.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

inline constexpr int kBmpFileHeaderSize = 14;

// Where the pixels of a BMP file lie, from its headers and colour table.
struct BmpLayout {
  DibLayout dib;
  std::size_t pixels_at = 0;  // from the start of the file
  std::size_t data_size = 0;  // pixel bytes the file holds
};

// Reads the layout of a BMP file of `file_size` bytes from `in`, which
// reads its first bytes; they must reach past the colour table. Fails with
// the reader's messages, as cut short when the file is too small for the
// uncompressed rows its header declares, and with "picture too large" for
// an area beyond the limits.
BmpLayout ReadBmpLayout(ByteReader& in, std::size_t file_size, Holding holding = Holding::kWhole);

// The headers of a BMP file whose rows are `image_size` bytes: the file
// header, a 40-byte information header, the colour masks when `masks` is
// given, and a colour table of 2^bits entries for 1 to 8 bits (entries the
// palette lacks are black). The rows, bottom row first, follow.
void AppendBmpHeaders(int width, int height, int bits_per_pixel, std::uint32_t image_size,
                      const ColorMasks* masks, const std::vector<Color>& palette, Bytes& out);

// Appends the BMP file form of a raster (its depth, no compression).
void WriteBmp(const Raster& raster, Bytes& out);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_BMP_FORMAT_H_
