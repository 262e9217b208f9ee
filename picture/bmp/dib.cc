#include "picture/bmp/dib.h"

#include <algorithm>
#include <cstdlib>

#include "picture/bmp/bmp_format.h"
#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/limits.h"

namespace tilvex {
DibLayout ReadDibLayout(ByteSpan dib) {
  if (dib.size() < 12) Fail(kBitmapNotValid);
  const std::uint8_t* p = dib.data();
  DibLayout layout;
  std::uint32_t header_size = LoadU32(p);
  std::size_t entry_bytes = 4;
  std::uint32_t used_colors = 0;
  if (header_size == 12) {  // the old core header: 16-bit fields, 3-byte colours
    layout.width = LoadU16(p + 4);
    layout.height = LoadS16(p + 6);
    layout.bits_per_pixel = LoadU16(p + 10);
    entry_bytes = 3;
    layout.info_size = 12;
  } else {
    if (header_size < 40 || header_size > dib.size()) Fail(kBitmapNotValid);
    layout.width = LoadS32(p + 4);
    layout.height = LoadS32(p + 8);
    layout.bits_per_pixel = LoadU16(p + 14);
    layout.compression = LoadU32(p + 16);
    used_colors = LoadU32(p + 32);
    layout.info_size = header_size;
    if (header_size == 40 && layout.compression == kBmpBitFields &&
        (layout.bits_per_pixel == 16 || layout.bits_per_pixel == 32)) {
      layout.info_size += 12;
    }
  }
  int bpp = layout.bits_per_pixel;
  if (layout.width <= 0 || layout.height == 0 || layout.height == INT32_MIN ||
      (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) {
    Fail(kBitmapNotValid);
  }
  std::size_t entries = used_colors;
  if (entries == 0 && bpp <= 8) entries = std::size_t{1} << bpp;
  if (entries > 256) Fail(kBitmapNotValid);
  layout.table_bytes = entries * entry_bytes;
  std::int64_t rows = std::abs(std::int64_t{layout.height});
  std::uint32_t image_size = header_size >= 40 ? LoadU32(p + 20) : 0;
  if (layout.compression != 0 && layout.compression != kBmpBitFields && image_size != 0) {
    layout.pixel_bytes = image_size;
  } else {
    // Checked against the decode limits first, so the product cannot overflow.
    CheckedPixelAreaBytes(layout.width, rows, bpp);
    layout.pixel_bytes = RowStride(layout.width, bpp) * static_cast<std::size_t>(rows);
  }
  return layout;
}

Raster DecodeDib(ByteSpan header, ByteSpan pixels) {
  // The reader wants header and pixels in one piece, the pixels right
  // after the colour table.
  Bytes dib(header.size() + pixels.size());
  std::copy(header.begin(), header.end(), dib.begin());
  std::copy(pixels.begin(), pixels.end(), dib.begin() + static_cast<std::ptrdiff_t>(header.size()));
  Raster raster;
  ReadDib(dib, header.size(), raster);
  return raster;
}

}  // namespace tilvex
