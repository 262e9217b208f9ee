/*
 * Measures a bare DIB from its header fields and decodes one by wrapping it as a BMP file in
 * memory. ReadDibLayout works out how many bytes the header with its masks, the colour table and
 * the pixels take, without reading the table or pixels themselves. DecodeDib takes the header part
 * and the pixels as separate spans and leaves all parsing to Raster::LoadStream.
 */
#include "picture/dib.h"

#include <cstdlib>

#include "picture/error.h"
#include "picture/limits.h"
#include "picture/little_endian.h"

namespace tilvex {
namespace {

constexpr char kInvalidBitmap[] = "Bitmap image is not valid";
constexpr std::uint32_t kBitFields = 3;
constexpr std::size_t kFileHeaderBytes = 14;

}  // namespace

DibLayout ReadDibLayout(ByteSpan dib) {
  if (dib.size() < 12) Fail(kInvalidBitmap);
  const std::uint8_t* p = dib.data();
  DibLayout layout;
  std::uint32_t header_size = Le32(p);
  std::size_t entry_bytes = 4;
  std::uint32_t used_colors = 0;
  if (header_size == 12) {  // the old core header: 16-bit fields, 3-byte colours
    layout.width = Le16(p + 4);
    layout.height = LeS16(p + 6);
    layout.bits_per_pixel = Le16(p + 10);
    entry_bytes = 3;
    layout.info_size = 12;
  } else {
    if (header_size < 40 || header_size > dib.size()) Fail(kInvalidBitmap);
    layout.width = LeS32(p + 4);
    layout.height = LeS32(p + 8);
    layout.bits_per_pixel = Le16(p + 14);
    layout.compression = Le32(p + 16);
    used_colors = Le32(p + 32);
    layout.info_size = header_size;
    // With a 40-byte header the three colour masks follow it, making info_size 52; longer headers
    // count them in their own size.
    if (header_size == 40 && layout.compression == kBitFields &&
        (layout.bits_per_pixel == 16 || layout.bits_per_pixel == 32)) {
      layout.info_size += 12;
    }
  }
  int bpp = layout.bits_per_pixel;
  // A negative height passes, since it only marks rows stored top first; the sign stays in the
  // layout.
  if (layout.width <= 0 || layout.height == 0 || layout.height == INT32_MIN ||
      (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) {
    Fail(kInvalidBitmap);
  }
  std::size_t entries = used_colors;
  // A count of 0 means a full table: 4 bits give 16 entries, 64 bytes, or 48 in the core form.
  if (entries == 0 && bpp <= 8) entries = std::size_t{1} << bpp;
  if (entries > 256) Fail(kInvalidBitmap);
  layout.table_bytes = entries * entry_bytes;
  std::int64_t rows = std::abs(std::int64_t{layout.height});
  // A core header ends before offset 20, and the data may too.
  std::uint32_t image_size = header_size >= 40 ? Le32(p + 20) : 0;
  if (layout.compression != 0 && layout.compression != kBitFields && image_size != 0) {
    layout.pixel_bytes = image_size;
  } else {
    // Checked against the decode limits first, so the product cannot overflow.
    CheckedPixelAreaBytes(layout.width, rows, bpp);
    layout.pixel_bytes = RowStride(layout.width, bpp) * static_cast<std::size_t>(rows);
  }
  return layout;
}

// `header` must include any masks and the colour table, because the pixel offset is computed from
// its length: 40 bytes plus a 64-byte table give 118.
Raster DecodeDib(ByteSpan header, ByteSpan pixels) {
  Bytes file(kFileHeaderBytes + header.size() + pixels.size());
  file[0] = 'B';
  file[1] = 'M';
  PutLe32(&file[2], static_cast<std::uint32_t>(file.size()));
  PutLe32(&file[10], static_cast<std::uint32_t>(kFileHeaderBytes + header.size()));
  std::copy(header.begin(), header.end(), file.begin() + kFileHeaderBytes);
  std::copy(pixels.begin(), pixels.end(), file.begin() + kFileHeaderBytes + header.size());
  Raster raster;
  raster.LoadStream(file);
  return raster;
}

}  // namespace tilvex
