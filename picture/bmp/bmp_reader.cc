// The BMP reader: the raster kind's LoadStream.
#include <cstring>
#include <memory>
#include <string_view>

#include "picture/bmp/bmp_format.h"
#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "picture/raster.h"

namespace tilvex {

namespace {

struct DibHeader {
  std::uint32_t header_size = 0;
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

DibHeader ReadDibHeader(ByteReader& in) {
  DibHeader header;
  header.header_size = in.U32();
  if (header.header_size == kBmpCoreHeaderSize) {
    // The old core header: 16-bit sizes, no compression, 3-byte colours.
    header.width = in.U16();
    header.height = static_cast<std::int16_t>(in.U16());
    header.planes = in.U16();
    header.bits_per_pixel = in.U16();
    return header;
  }
  if (header.header_size < 16) Fail(kBitmapNotValid);
  // Fields a shorter header lacks read as zero.
  std::uint8_t fields[kBmpInfoHeaderSize + 12] = {};
  std::size_t present = std::min<std::size_t>(header.header_size - 4, sizeof fields);
  std::memcpy(fields, in.Take(header.header_size - 4), present);
  header.width = static_cast<std::int32_t>(LoadU32(fields));
  header.height = static_cast<std::int32_t>(LoadU32(fields + 4));
  header.planes = LoadU16(fields + 8);
  header.bits_per_pixel = LoadU16(fields + 10);
  header.compression = LoadU32(fields + 12);
  header.image_size = LoadU32(fields + 16);
  header.colors_used = LoadU32(fields + 28);
  if (header.compression == kBmpBitFields &&
      (header.bits_per_pixel == 16 || header.bits_per_pixel == 32)) {
    header.has_masks = true;
    if (header.header_size >= kBmpInfoHeaderSize + 12) {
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

void Validate(const DibHeader& header) {
  if (header.planes != 1) Fail(kBitmapNotValid);
  if (header.width < 0) Fail(kBitmapNotValid);
  if (!IsValidRasterDepth(header.bits_per_pixel)) Fail(kBitmapNotValid);
  switch (header.compression) {
    case kBmpRgb:
      break;
    case kBmpRle8:
      if (header.bits_per_pixel != 8 || header.height < 0) Fail(kBitmapNotValid);
      break;
    case kBmpRle4:
      if (header.bits_per_pixel != 4 || header.height < 0) Fail(kBitmapNotValid);
      break;
    case kBmpBitFields:
      if (!header.has_masks) Fail(kBitmapNotValid);
      break;
    default:  // embedded JPEG or PNG data, and anything unknown
      Fail(kBitmapNotValid);
  }
  if (header.colors_used > 256 && header.bits_per_pixel <= 8) Fail(kBitmapNotValid);
}

std::vector<Color> ReadColorTable(ByteReader& in, const DibHeader& header) {
  // A table of more than 256 entries is allowed only before pixels that do
  // not index it, where it is skipped.
  std::uint32_t count = header.colors_used;
  if (count == 0 && header.bits_per_pixel <= 8) count = 1u << header.bits_per_pixel;
  int entry_size = header.header_size == kBmpCoreHeaderSize ? 3 : 4;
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
void DecodeRle(ByteSpan data, int bits_per_pixel, const std::vector<Color>& palette,
               Raster& raster) {
  const int width = raster.Width();
  const int height = raster.Height();
  std::uint8_t* bits = raster.MutableBits();
  if (bits == nullptr) return;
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
      break;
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
}

// The headers and colour table at the start of `dib` (which may be only the
// head of a longer one, `dib_size` bytes in all) and where its pixels lie.
struct DibLayout {
  DibHeader header;
  std::vector<Color> palette;
  std::size_t pixels_at = 0;  // from the start of the DIB
  std::size_t data_size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool top_down = false;
  std::size_t stride = 0;
};

DibLayout ReadDibLayout(ByteSpan dib, std::size_t dib_size, std::size_t pixel_offset) {
  DibLayout layout;
  ByteReader in(dib);
  layout.header = ReadDibHeader(in);
  const DibHeader& header = layout.header;
  Validate(header);
  layout.palette = ReadColorTable(in, header);

  // The pixels start where the file header says, when that is a place after
  // the colour table inside the file; otherwise right after the table.
  layout.pixels_at = in.Position();
  if (pixel_offset >= layout.pixels_at && pixel_offset < dib_size) layout.pixels_at = pixel_offset;
  layout.width = header.width;
  layout.height = header.height < 0 ? -header.height : header.height;
  layout.top_down = header.height < 0;
  layout.stride = RowStride(layout.width, header.bits_per_pixel);
  // The header's image size counts only for run-length data, whose size
  // the rows do not tell; uncompressed rows (bit fields included) take
  // what they need, as other readers do with a size that is too small.
  const bool run_length = header.compression == kBmpRle8 || header.compression == kBmpRle4;
  layout.data_size = run_length && header.image_size != 0
                         ? header.image_size
                         : layout.stride * static_cast<std::size_t>(layout.height);
  std::size_t available = dib_size - std::min(layout.pixels_at, dib_size);
  if (layout.data_size > available) layout.data_size = available;
  return layout;
}

}  // namespace

BmpLayout ReadBmpLayout(ByteSpan head, std::size_t file_size) {
  ByteReader in(head);
  const std::uint8_t* file_header = in.Take(kBmpFileHeaderSize);
  if (file_header[0] != 'B' || file_header[1] != 'M') Fail(kBitmapNotValid);
  std::size_t pixel_offset = LoadU32(file_header + 10);
  DibLayout dib =
      ReadDibLayout(head.subspan(kBmpFileHeaderSize), file_size - kBmpFileHeaderSize,
                    pixel_offset >= kBmpFileHeaderSize ? pixel_offset - kBmpFileHeaderSize : 0);
  BmpLayout layout;
  layout.width = static_cast<int>(dib.width);
  layout.height = static_cast<int>(dib.height);
  CheckedPixelAreaBytes(dib.width, dib.height, dib.header.bits_per_pixel);
  layout.bits_per_pixel = dib.header.bits_per_pixel;
  layout.compressed = dib.header.compression == kBmpRle8 || dib.header.compression == kBmpRle4;
  layout.top_down = dib.top_down;
  layout.palette = std::move(dib.palette);
  layout.masks = dib.header.has_masks ? dib.header.masks : DefaultMasks(layout.bits_per_pixel);
  layout.pixels_at = kBmpFileHeaderSize + dib.pixels_at;
  layout.data_size = dib.data_size;
  layout.stride = dib.stride;
  return layout;
}

bool ReadDib(ByteSpan dib, std::size_t pixel_offset, Raster& raster) {
  DibLayout layout = ReadDibLayout(dib, dib.size(), pixel_offset);
  const DibHeader& header = layout.header;
  std::vector<Color>& palette = layout.palette;
  ByteSpan rest = dib.subspan(std::min(layout.pixels_at, dib.size()));
  const std::int64_t width = layout.width;
  const std::int64_t height = layout.height;
  const bool top_down = layout.top_down;
  const std::size_t stride = layout.stride;
  const std::size_t data_size = layout.data_size;

  if (header.compression == kBmpRle8 || header.compression == kBmpRle4) {
    CheckedPixelAreaBytes(width, height, 32);
    Raster decoded(32);
    decoded.Allocate(static_cast<int>(width), static_cast<int>(height), 32);
    if (decoded.HasPixels()) std::memset(decoded.MutableBits(), 0, decoded.Stride() * height);
    DecodeRle(rest.first(data_size), header.bits_per_pixel, palette, decoded);
    raster = decoded;
    return true;
  }

  Raster result(header.bits_per_pixel);
  result.Allocate(static_cast<int>(width), static_cast<int>(height), header.bits_per_pixel);
  if (header.bits_per_pixel <= 8) result.SetPalette(std::move(palette));
  if (header.has_masks) result.SetMasks(header.masks);
  if (result.HasPixels()) {
    std::uint8_t* bits = result.MutableBits();
    std::size_t rows_present = data_size / stride;
    std::size_t partial = data_size % stride;
    for (std::int64_t i = 0; i < height; ++i) {
      std::uint8_t* to = bits + stride * static_cast<std::size_t>(top_down ? i : height - 1 - i);
      const std::uint8_t* from = rest.data() + stride * static_cast<std::size_t>(i);
      if (static_cast<std::size_t>(i) < rows_present) {
        std::memcpy(to, from, stride);
      } else if (static_cast<std::size_t>(i) == rows_present && partial != 0) {
        std::memcpy(to, from, partial);
      }
    }
  }
  raster = result;
  return false;
}

void Raster::CheckHead(ByteSpan head, std::uint64_t file_size) {
  // The headers and colour table, checked as LoadStream checks them; a
  // head too short to hold them leaves the question to the whole file.
  try {
    ReadBmpLayout(head, static_cast<std::size_t>(file_size));
  } catch (const Error& e) {
    if (std::string_view(e.what()) != kStreamReadError) throw;
  }
}

void Raster::LoadStream(ByteSpan bytes) {
  if (bytes.empty()) {
    Raster empty(bits_per_pixel_);
    *this = empty;
    NotifyChanged();
    return;
  }
  ByteReader in(bytes);
  const std::uint8_t* file_header = in.Take(kBmpFileHeaderSize);
  if (file_header[0] != 'B' || file_header[1] != 'M') Fail(kBitmapNotValid);
  std::size_t pixel_offset = LoadU32(file_header + 10);
  ByteSpan dib = bytes.subspan(kBmpFileHeaderSize);
  Raster loaded;
  bool compressed = ReadDib(
      dib, pixel_offset >= kBmpFileHeaderSize ? pixel_offset - kBmpFileHeaderSize : 0, loaded);
  *this = loaded;
  // An unchanged save writes the compressed file back as it was.
  if (compressed) SetRetainedFileBytes(std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
  NotifyChanged();
}

}  // namespace tilvex
