// Device-independent bitmaps: an information header (12 bytes in the old
// core form, 16 or more otherwise), colour masks, a colour table and the
// pixel rows. A BMP file puts its 14-byte file header before one; icons and
// metafiles embed them bare. One parser reads them all, with one set of
// rules.
#ifndef TILVEX_PICTURE_BMP_DIB_H_
#define TILVEX_PICTURE_BMP_DIB_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/color.h"
#include "picture/limits.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

inline constexpr int kBmpCoreHeaderSize = 12;
inline constexpr int kBmpInfoHeaderSize = 40;

enum BmpCompression : std::uint32_t {
  kBmpRgb = 0,
  kBmpRle8 = 1,
  kBmpRle4 = 2,
  kBmpBitFields = 3,
};

// What the headers and colour table at the start of a DIB say.
struct DibLayout {
  std::int64_t width = 0;   // 0 or more
  std::int64_t height = 0;  // 0 or more; see top_down
  bool top_down = false;    // rows stored top row first (a negative stored height)
  int bits_per_pixel = 0;
  std::uint32_t compression = kBmpRgb;
  std::uint32_t image_size = 0;  // as the header gives it; counts only for run-length data
  std::vector<Color> palette;    // the entries the pixels can index
  ColorMasks masks;              // given by the file, else the depth's default
  bool has_masks = false;
  std::size_t header_bytes = 0;  // headers, masks and colour table

  bool RunLength() const { return compression == kBmpRle8 || compression == kBmpRle4; }
  bool Empty() const { return width == 0 || height == 0; }
  std::size_t Stride() const { return RowStride(width, bits_per_pixel); }
  // Bytes of one row without its padding.
  std::size_t RowBytesUnpadded() const;
  // Bytes the uncompressed rows take, the last one's padding left out (a
  // file may end without it); 0 for run-length data, UINT64_MAX when the
  // count does not fit.
  std::uint64_t RowBytesNeeded() const;
  // Bytes of pixel data, of the `available` ones after the colour table:
  // the header's image size for run-length data that gives one, else the
  // rows (uncompressed rows take what they need, as other readers do with
  // an image size that is too small).
  std::size_t PixelBytes(std::size_t available) const;
};

// Reads the layout of the DIB starting at the reader's position, leaving
// the reader after the colour table. Fails with "Stream read error" when the
// headers or table are cut short (the reader's RanOut() then tells) and
// with "Bitmap image is not valid" when they make no sense or name a
// compression other than run-length or bit fields. A width or height of 0
// is an empty bitmap, as the writer stores an empty raster. The pixel area
// is not checked against the limits here.
DibLayout ReadDibLayout(ByteReader& in);

// Decodes pixel data (cut to what is present) laid out as `layout` says:
// uncompressed rows into a raster of the layout's depth, run-length data
// into a 32-bit raster whose pixels the data never reaches stay black.
// Sets `*ended_early`, when given, to whether the data ended before the
// bitmap did (rows missing, or run-length data without its end): whether
// that is damage is the caller's to say. Fails with "picture too large"
// when the area is beyond the limits.
Raster DecodeDib(const DibLayout& layout, ByteSpan pixels, bool* ended_early = nullptr);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_BMP_DIB_H_
