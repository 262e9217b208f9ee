#include "picture/bmp/dib.h"

#include <algorithm>
#include <cstring>

#include "picture/error.h"

namespace tilvex {

namespace {

struct InfoHeader {
  std::uint32_t size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows stored top row first
  int planes = 0;
  int bits_per_pixel = 0;
  std::uint32_t compression = kBmpRgb;
  std::uint32_t image_size = 0;
  std::uint32_t colors_used = 0;
  ColorMasks masks;
  bool has_masks = false;
};

InfoHeader ReadInfoHeader(ByteReader& in) {
  InfoHeader header;
  header.size = in.U32();
  if (header.size == kBmpCoreHeaderSize) {
    // The old core header: 16-bit sizes, no compression, 3-byte colours.
    header.width = in.U16();
    header.height = static_cast<std::int16_t>(in.U16());
    header.planes = in.U16();
    header.bits_per_pixel = in.U16();
    return header;
  }
  // Shorter headers than the usual 40 bytes come from OS/2 and are read:
  // the fields they lack read as zero.
  if (header.size < 16) Fail(Fault::kBitmapNotValid);
  std::uint8_t fields[kBmpInfoHeaderSize + 12] = {};
  std::size_t present = std::min<std::size_t>(header.size - 4, sizeof fields);
  std::memcpy(fields, in.Take(header.size - 4), present);
  header.width = LoadS32(fields);
  header.height = LoadS32(fields + 4);
  header.planes = LoadU16(fields + 8);
  header.bits_per_pixel = LoadU16(fields + 10);
  header.compression = LoadU32(fields + 12);
  header.image_size = LoadU32(fields + 16);
  header.colors_used = LoadU32(fields + 28);
  if (header.compression == kBmpBitFields &&
      (header.bits_per_pixel == 16 || header.bits_per_pixel == 32)) {
    header.has_masks = true;
    if (header.size >= kBmpInfoHeaderSize + 12) {
      // Version 4 and 5 headers carry the masks inside.
      header.masks = {LoadU32(fields + 36), LoadU32(fields + 40), LoadU32(fields + 44)};
    } else {
      header.masks.red = in.U32();
      header.masks.green = in.U32();
      header.masks.blue = in.U32();
    }
  }
  return header;
}

void Validate(const InfoHeader& header) {
  if (header.planes != 1) Fail(Fault::kBitmapNotValid);
  if (header.width < 0) Fail(Fault::kBitmapNotValid);
  if (!IsValidRasterDepth(header.bits_per_pixel)) Fail(Fault::kBitmapNotValid);
  switch (header.compression) {
    case kBmpRgb:
      break;
    case kBmpRle8:
      if (header.bits_per_pixel != 8 || header.height < 0) Fail(Fault::kBitmapNotValid);
      break;
    case kBmpRle4:
      if (header.bits_per_pixel != 4 || header.height < 0) Fail(Fault::kBitmapNotValid);
      break;
    case kBmpBitFields:
      if (!header.has_masks) Fail(Fault::kBitmapNotValid);
      break;
    default:  // embedded JPEG or PNG data, and anything unknown
      Fail(Fault::kBitmapNotValid);
  }
  if (header.colors_used > 256 && header.bits_per_pixel <= 8) Fail(Fault::kBitmapNotValid);
}

std::vector<Color> ReadColorTable(ByteReader& in, const InfoHeader& header) {
  // A table of more than 256 entries is allowed only before pixels that do
  // not index it, where it is skipped.
  std::uint32_t count = header.colors_used;
  if (count == 0 && header.bits_per_pixel <= 8) count = 1u << header.bits_per_pixel;
  int entry_size = header.size == kBmpCoreHeaderSize ? 3 : 4;
  const std::uint8_t* table = in.Take(static_cast<std::size_t>(count) * entry_size);
  std::vector<Color> palette;
  if (header.bits_per_pixel > 8) return palette;  // a table for display only: unused here
  std::uint32_t used = std::min<std::uint32_t>(count, 1u << header.bits_per_pixel);
  palette.reserve(used);
  for (std::uint32_t i = 0; i < used; ++i) {
    const std::uint8_t* entry = table + static_cast<std::size_t>(i) * entry_size;
    palette.push_back(MakeColor(entry[2], entry[1], entry[0]));
  }
  return palette;
}

// Decodes run-length encoded 8- or 4-bit pixels into a 32-bit raster.
// Runs that reach past a row or the picture are cut off; pixels the data
// never reaches stay black, and data that ends early ends the picture.
// Returns false when the data ends before the last row without the
// end-of-bitmap code: it was cut short.
bool DecodeRle(ByteSpan data, int bits_per_pixel, const std::vector<Color>& palette,
               Raster& raster) {
  const int width = raster.Width();
  const int height = raster.Height();
  std::uint8_t* bits = raster.MutableBits();
  if (bits == nullptr) return true;
  std::uint8_t quads[256][4] = {};
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
    quads[i][0] = BlueOf(palette[i]);
    quads[i][1] = GreenOf(palette[i]);
    quads[i][2] = RedOf(palette[i]);
  }
  const std::uint8_t* p = data.data();
  const std::uint8_t* end = p + data.size();
  int x = 0;
  int y = 0;  // counted from the bottom, as the file stores rows
  auto put = [&](int index) {
    if (x < width && y < height) {
      std::memcpy(bits + raster.Stride() * (height - 1 - y) + 4 * static_cast<std::size_t>(x),
                  quads[index], 4);
    }
    ++x;
  };
  while (end - p >= 2 && y < height) {
    int count = p[0];
    int value = p[1];
    p += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) {
        put(bits_per_pixel == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (end - p < 2) break;
      x += p[0];
      y += p[1];
      p += 2;
    } else {  // an absolute run of `value` pixels, padded to 16 bits
      int bytes = bits_per_pixel == 8 ? value : (value + 1) / 2;
      int padded = (bytes + 1) & ~1;
      if (end - p < bytes) break;
      for (int i = 0; i < value; ++i) {
        put(bits_per_pixel == 8 ? p[i] : (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F));
      }
      p += std::min<std::ptrdiff_t>(padded, end - p);
    }
    if (x > width + 65535) x = width + 65535;  // keeps the column bounded
  }
  // Every row reached; a writer may leave out the last end-of-line code
  // with the end-of-bitmap code after it.
  return y >= height || (y == height - 1 && x >= width);
}

}  // namespace

std::size_t DibLayout::RowBytesUnpadded() const {
  return static_cast<std::size_t>((width * bits_per_pixel + 7) / 8);
}

std::uint64_t DibLayout::RowBytesNeeded() const {
  if (Empty() || RunLength()) return 0;
  // Sizes from a header may make the product overflow: it then stands at
  // the largest count, which no file holds.
  const std::uint64_t stride = Stride();
  const std::uint64_t last = RowBytesUnpadded();
  const auto rows_before_last = static_cast<std::uint64_t>(height - 1);
  if (rows_before_last > (UINT64_MAX - last) / stride) return UINT64_MAX;
  return stride * rows_before_last + last;
}

std::size_t DibLayout::PixelBytes(std::size_t available) const {
  if (RunLength() && image_size != 0) return std::min<std::size_t>(image_size, available);
  // Division form, so that a huge height cannot overflow the product.
  const std::size_t stride = Stride();
  const auto rows = static_cast<std::size_t>(height);
  if (stride == 0 || rows == 0) return 0;
  return available / stride < rows ? available : stride * rows;
}

DibLayout ReadDibLayout(ByteReader& in) {
  const std::size_t start = in.Position();
  InfoHeader header = ReadInfoHeader(in);
  Validate(header);
  DibLayout layout;
  layout.palette = ReadColorTable(in, header);
  layout.header_bytes = in.Position() - start;
  layout.width = header.width;
  layout.height = header.height < 0 ? -header.height : header.height;
  layout.top_down = header.height < 0;
  layout.bits_per_pixel = header.bits_per_pixel;
  layout.compression = header.compression;
  layout.image_size = header.image_size;
  layout.has_masks = header.has_masks;
  layout.masks = header.has_masks ? header.masks : DefaultMasks(header.bits_per_pixel);
  return layout;
}

Raster DecodeDib(const DibLayout& layout, ByteSpan pixels, bool* ended_early) {
  if (ended_early != nullptr) *ended_early = false;
  const std::int64_t width = layout.width;
  const std::int64_t height = layout.height;
  if (layout.RunLength()) {
    CheckedPixelAreaBytes(width, height, 32);
    Raster decoded(32);
    decoded.Allocate(static_cast<int>(width), static_cast<int>(height), 32);
    if (decoded.HasPixels()) std::memset(decoded.MutableBits(), 0, decoded.Stride() * height);
    const bool whole = DecodeRle(pixels.first(layout.PixelBytes(pixels.size())),
                                 layout.bits_per_pixel, layout.palette, decoded);
    if (ended_early != nullptr) *ended_early = !whole;
    return decoded;
  }
  const int bpp = layout.bits_per_pixel;
  Raster result(bpp);
  result.Allocate(static_cast<int>(width), static_cast<int>(height), bpp);
  if (bpp <= 8) result.SetPalette(layout.palette);
  if (layout.has_masks) result.SetMasks(layout.masks);
  if (result.HasPixels()) {
    const std::size_t stride = layout.Stride();
    const std::size_t data_size = layout.PixelBytes(pixels.size());
    std::uint8_t* bits = result.MutableBits();
    std::size_t rows_present = data_size / stride;
    std::size_t partial = data_size % stride;
    if (ended_early != nullptr) *ended_early = data_size < layout.RowBytesNeeded();
    for (std::int64_t i = 0; i < height; ++i) {
      std::uint8_t* to =
          bits + stride * static_cast<std::size_t>(layout.top_down ? i : height - 1 - i);
      const auto row = static_cast<std::size_t>(i);
      if (row < rows_present) {
        std::memcpy(to, pixels.data() + stride * row, stride);
      } else if (row == rows_present && partial != 0) {
        std::memcpy(to, pixels.data() + stride * row, partial);
      }
    }
  }
  return result;
}

}  // namespace tilvex
