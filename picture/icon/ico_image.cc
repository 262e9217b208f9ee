#include "picture/icon/ico_image.h"

#include <png.h>

#include <cstring>

#include "picture/bmp/dib.h"
#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/icon/ico_picture.h"
#include "picture/limits.h"

namespace tilvex {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The bitmap's layout with the icon's height instead of the doubled height
// of image and mask that the entry stores, and where its pixels start.
struct IconBitmap {
  DibLayout layout;
  ByteSpan rest;  // the image rows, then the mask rows
};

IconBitmap ReadIconBitmap(ByteSpan data) {
  ByteReader in(data);
  IconBitmap bitmap;
  DibLayout& layout = bitmap.layout;
  try {
    layout = ReadDibLayout(in);
  } catch (const Error&) {
    Fail(Fault::kInvalidIcon);
  }
  if (layout.width == 0 || layout.height < 2 || layout.top_down ||
      (layout.compression != kBmpRgb && layout.compression != kBmpBitFields)) {
    Fail(Fault::kInvalidIcon);
  }
  // The stored rows, image and mask, must fit the limits.
  CheckedPixelAreaBytes(layout.width, layout.height, layout.bits_per_pixel);
  layout.height /= 2;
  bitmap.rest = data.subspan(layout.header_bytes);
  return bitmap;
}

Raster DecodeDibEntry(ByteSpan data) {
  const IconBitmap bitmap = ReadIconBitmap(data);
  const DibLayout& layout = bitmap.layout;
  const int width = static_cast<int>(layout.width);
  const int height = static_cast<int>(layout.height);
  ByteSpan pixels = bitmap.rest.first(layout.PixelBytes(bitmap.rest.size()));
  bool ended_early = false;
  Raster colors = DecodeDib(layout, pixels, &ended_early);
  if (ended_early) Fail(Fault::kCutShort, {.text = "icon"});
  if (colors.Width() != width || colors.Height() != height || !colors.HasPixels()) {
    Fail(Fault::kInvalidIcon);
  }
  ByteSpan mask = bitmap.rest.subspan(pixels.size());
  const std::size_t mask_stride = RowStride(width, 1);

  // A 32-bit image carries its own opacity; one whose fourth bytes are all
  // zero was made for the mask, as older systems drew it.
  bool has_alpha = false;
  if (layout.bits_per_pixel == 32 && layout.compression == kBmpRgb) {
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
  // The mask follows the image (its last row perhaps without padding);
  // without it, where the icon shows through is lost.
  if (!has_alpha && mask.size() < mask_stride * static_cast<std::size_t>(height - 1) +
                                      static_cast<std::size_t>(width + 7) / 8) {
    Fail(Fault::kCutShort, {.text = "icon"});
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
    const std::uint8_t* bits = &mask[static_cast<std::size_t>(height - 1 - y) * mask_stride];
    for (int x = 0; x < width; ++x) {
      bool transparent = bits[x >> 3] & (0x80 >> (x & 7));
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
    Fail(Fault::kInvalidIcon);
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
    Fail(Fault::kInvalidIcon);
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
    if (data.size() < 26 || std::memcmp(&data[12], "IHDR", 4) != 0) Fail(Fault::kInvalidIcon);
    std::uint32_t width = LoadBigU32(&data[16]);
    std::uint32_t height = LoadBigU32(&data[20]);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
      Fail(Fault::kInvalidIcon);
    }
    static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    int color_type = data[25];
    int channels = color_type <= 6 ? kChannels[color_type] : 0;
    if (channels == 0) Fail(Fault::kInvalidIcon);
    info.png = true;
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    info.depth = data[24] * channels;
    return info;
  }
  const DibLayout layout = ReadIconBitmap(data).layout;
  info.width = static_cast<int>(layout.width);
  info.height = static_cast<int>(layout.height);
  info.depth = layout.bits_per_pixel;
  return info;
}

Raster DecodeIconEntry(const IconEntryInfo& entry) {
  return entry.png ? DecodePngEntry(entry.data) : DecodeDibEntry(entry.data);
}

}  // namespace tilvex
