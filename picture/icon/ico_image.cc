#include "picture/icon/ico_image.h"

#include <png.h>

#include <cstring>

#include "picture/bmp/bmp_format.h"
#include "picture/byte_reader.h"
#include "picture/bmp/dib.h"
#include "picture/error.h"
#include "picture/icon/ico_picture.h"
#include "picture/limits.h"

namespace tilvex {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The header of the bitmap with the icon's height instead of the doubled
// height of image and mask that the entry stores.
DibLayout IconDibLayout(ByteSpan data) {
  DibLayout layout;
  try {
    layout = ReadDibLayout(data);
  } catch (const Error& e) {
    if (std::string_view(e.what()) != kPixelAreaTooLargeMessage) Fail(kInvalidIconMessage);
    throw;
  }
  if (layout.height < 2 || (layout.compression != 0 && layout.compression != kBmpBitFields) ||
      layout.HeaderBytes() > data.size()) {
    Fail(kInvalidIconMessage);
  }
  layout.height /= 2;
  layout.pixel_bytes = RowStride(layout.width, layout.bits_per_pixel) * layout.height;
  return layout;
}

Raster DecodeDibEntry(ByteSpan data) {
  DibLayout layout = IconDibLayout(data);
  const int width = layout.width;
  const int height = layout.height;
  Bytes header(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(layout.HeaderBytes()));
  if (layout.info_size == 12) {
    StoreU16(&header[6], static_cast<std::uint32_t>(height));
  } else {
    StoreU32(&header[8], static_cast<std::uint32_t>(height));
    StoreU32(&header[20], 0);  // the stored image size counts the mask too
  }
  ByteSpan rest = data.subspan(layout.HeaderBytes());
  ByteSpan pixels = rest.first(std::min(rest.size(), layout.pixel_bytes));
  Raster colors = DecodeDib(header, pixels);
  if (colors.Width() != width || colors.Height() != height || !colors.HasPixels()) {
    Fail(kInvalidIconMessage);
  }
  ByteSpan mask = rest.subspan(pixels.size());
  const std::size_t mask_stride = RowStride(width, 1);

  // A 32-bit image carries its own opacity; one whose fourth bytes are all
  // zero was made for the mask, as older systems drew it.
  bool has_alpha = false;
  if (layout.bits_per_pixel == 32 && layout.compression == 0) {
    for (int y = 0; y < height && !has_alpha; ++y) {
      const std::uint8_t* row = colors.Row(y);
      for (int x = 0; x < width; ++x) {
        if (row[4 * x + 3] != 0) {
          has_alpha = true;
          break;
        }
      }
    }
  }

  Raster image;
  image.Allocate(width, height, 32);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = image.MutableRow(y);
    colors.ConvertRowToBgrx(y, 0, width, out);
    if (has_alpha) {
      const std::uint8_t* row = colors.Row(y);
      for (int x = 0; x < width; ++x) out[4 * x + 3] = row[4 * x + 3];
      continue;
    }
    // The mask is stored bottom row first; a set bit lets the background show.
    std::size_t mask_row = static_cast<std::size_t>(height - 1 - y) * mask_stride;
    const std::uint8_t* bits = mask_row + mask_stride <= mask.size() ? &mask[mask_row] : nullptr;
    for (int x = 0; x < width; ++x) {
      bool transparent = bits && (bits[x >> 3] & (0x80 >> (x & 7)));
      out[4 * x + 3] = transparent ? 0 : 255;
    }
  }
  return image;
}

Raster DecodePngEntry(ByteSpan data) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) {
    Fail(kInvalidIconMessage);
  }
  // Frees libpng's reader on every way out, also when the size is refused.
  struct Release {
    png_image* image;
    ~Release() { png_image_free(image); }
  } release{&png};
  CheckedPixelAreaBytes(png.width, png.height, 32);
  png.format = PNG_FORMAT_BGRA;
  Raster image;
  image.Allocate(static_cast<int>(png.width), static_cast<int>(png.height), 32);
  if (!png_image_finish_read(&png, nullptr, image.MutableBits(),
                             static_cast<png_int_32>(image.Stride()), nullptr)) {
    Fail(kInvalidIconMessage);
  }
  return image;
}

}  // namespace

IconEntryInfo ProbeIconEntry(ByteSpan data) {
  IconEntryInfo info;
  info.data = data;
  if (data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0) {
    // The IHDR chunk must come first: length, "IHDR", width, height, bit
    // depth, colour type.
    if (data.size() < 26 || std::memcmp(&data[12], "IHDR", 4) != 0) Fail(kInvalidIconMessage);
    std::uint32_t width = Be32(&data[16]);
    std::uint32_t height = Be32(&data[20]);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
      Fail(kInvalidIconMessage);
    }
    static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    int color_type = data[25];
    int channels = color_type <= 6 ? kChannels[color_type] : 0;
    if (channels == 0) Fail(kInvalidIconMessage);
    info.png = true;
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    info.depth = data[24] * channels;
    return info;
  }
  DibLayout layout = IconDibLayout(data);
  info.width = layout.width;
  info.height = layout.height;
  info.depth = layout.bits_per_pixel;
  return info;
}

Raster DecodeIconEntry(const IconEntryInfo& entry) {
  return entry.png ? DecodePngEntry(entry.data) : DecodeDibEntry(entry.data);
}

}  // namespace tilvex
