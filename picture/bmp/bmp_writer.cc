// The BMP writer: the raster kind's SaveStream, and the headers the GIF
// encoder's indexed images share.
#include <cstring>

#include "picture/bmp/bmp_format.h"
#include "picture/byte_writer.h"
#include "picture/raster.h"

namespace tilvex {

void AppendBmpHeaders(int width, int height, int bits_per_pixel, std::uint32_t image_size,
                      const ColorMasks* masks, const std::vector<Color>& palette, Bytes& out) {
  const std::uint32_t table_entries = bits_per_pixel <= 8 ? (1u << bits_per_pixel) : 0;
  const std::uint32_t mask_bytes = masks != nullptr ? 12 : 0;
  // For 8 bits without masks this is 14 + 40 + 4 * 256 = 1078; for 32 bits with masks, 14 + 40 +
  // 12 = 66.
  const std::uint32_t offset =
      kBmpFileHeaderSize + kBmpInfoHeaderSize + mask_bytes + 4 * table_entries;

  out.reserve(out.size() + offset + image_size);
  // File header.
  out.push_back('B');
  out.push_back('M');
  AppendU32(out, offset + image_size);
  AppendU16(out, 0);
  AppendU16(out, 0);
  AppendU32(out, offset);
  // Information header.
  AppendU32(out, kBmpInfoHeaderSize);
  AppendU32(out, static_cast<std::uint32_t>(width));
  // A positive height marks the rows as stored bottom row first.
  AppendU32(out, static_cast<std::uint32_t>(height));
  AppendU16(out, 1);
  AppendU16(out, static_cast<std::uint32_t>(bits_per_pixel));
  // ReadInfoHeader looks for the three masks after a 40-byte header only when the compression is
  // kBmpBitFields, so this field and the mask block must agree.
  AppendU32(out, masks != nullptr ? kBmpBitFields : kBmpRgb);
  AppendU32(out, image_size);
  AppendU32(out, 0);
  AppendU32(out, 0);
  // Colours used: zero makes ReadColorTable expect the full 2^bits entries, which is why the loop
  // below pads a short palette with black.
  AppendU32(out, 0);
  AppendU32(out, 0);
  if (masks != nullptr) {
    AppendU32(out, masks->red);
    AppendU32(out, masks->green);
    AppendU32(out, masks->blue);
  }
  // Colour table: blue, green, red, 0.
  for (std::uint32_t i = 0; i < table_entries; ++i) {
    Color c = i < palette.size() ? palette[i] : kBlack;
    out.push_back(BlueOf(c));
    out.push_back(GreenOf(c));
    out.push_back(RedOf(c));
    out.push_back(0);
  }
}

void WriteBmp(const Raster& raster, Bytes& out) {
  const int bpp = raster.BitsPerPixel();
  const int height = raster.Height();
  const std::size_t stride = raster.Stride();
  const auto image_size = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height));
  // Default masks are left out, since ReadDibLayout falls back to DefaultMasks when a file carries
  // none.
  const bool masked = (bpp == 16 || bpp == 32) && !(raster.Masks() == DefaultMasks(bpp));
  AppendBmpHeaders(raster.Width(), height, bpp, image_size, masked ? &raster.Masks() : nullptr,
                   raster.Palette(), out);
  // Pixel rows, bottom row first.
  std::size_t at = out.size();
  // The rows go after whatever `out` already held plus the headers, hence the offset `at`.
  out.resize(at + image_size);
  for (int i = 0; i < height; ++i) {
    // Row 0 is the top row, so with height 3 the file's first row comes from Row(2).
    std::memcpy(out.data() + at + stride * static_cast<std::size_t>(i), raster.Row(height - 1 - i),
                stride);
  }
}

void Raster::SaveStream(Bytes& out) {
  // Retained bytes stand in for the whole file; WriteBmp would store the decoded pixels
  // uncompressed.
  if (retained_file_) {
    out.insert(out.end(), retained_file_->begin(), retained_file_->end());
    return;
  }
  WriteBmp(*this, out);
}

}  // namespace tilvex
