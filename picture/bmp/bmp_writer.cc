// The BMP writer: the raster kind's SaveStream.
#include <cstring>

#include "picture/bmp/bmp_format.h"
#include "picture/raster.h"

namespace tilvex {

namespace {

void PutU16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(Bytes& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

}  // namespace

void WriteBmp(const Raster& raster, Bytes& out) {
  const int bpp = raster.BitsPerPixel();
  const std::uint32_t width = static_cast<std::uint32_t>(raster.Width());
  const std::uint32_t height = static_cast<std::uint32_t>(raster.Height());
  const std::size_t stride = raster.Stride();
  const std::uint32_t image_size = static_cast<std::uint32_t>(stride * height);
  const std::uint32_t table_entries = bpp <= 8 ? (1u << bpp) : 0;
  const std::uint32_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize + 4 * table_entries;
  const bool masked = (bpp == 16 || bpp == 32) && !(raster.Masks() == DefaultMasks(bpp));
  const std::uint32_t mask_bytes = masked ? 12 : 0;

  out.reserve(out.size() + offset + mask_bytes + image_size);
  // File header.
  out.push_back('B');
  out.push_back('M');
  PutU32(out, offset + mask_bytes + image_size);
  PutU16(out, 0);
  PutU16(out, 0);
  PutU32(out, offset + mask_bytes);
  // Information header.
  PutU32(out, kBmpInfoHeaderSize);
  PutU32(out, width);
  PutU32(out, height);
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint32_t>(bpp));
  PutU32(out, masked ? kBmpBitFields : kBmpRgb);
  PutU32(out, image_size);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  if (masked) {
    PutU32(out, raster.Masks().red);
    PutU32(out, raster.Masks().green);
    PutU32(out, raster.Masks().blue);
  }
  // Colour table: blue, green, red, 0; entries the palette lacks are black.
  const std::vector<Color>& palette = raster.Palette();
  for (std::uint32_t i = 0; i < table_entries; ++i) {
    Color c = i < palette.size() ? palette[i] : kBlack;
    out.push_back(BlueOf(c));
    out.push_back(GreenOf(c));
    out.push_back(RedOf(c));
    out.push_back(0);
  }
  // Pixel rows, bottom row first.
  std::size_t at = out.size();
  out.resize(at + image_size);
  for (std::uint32_t i = 0; i < height; ++i) {
    std::memcpy(out.data() + at + stride * i, raster.Row(static_cast<int>(height - 1 - i)), stride);
  }
}

void Raster::SaveStream(Bytes& out) {
  if (retained_file_) {
    out.insert(out.end(), retained_file_->begin(), retained_file_->end());
    return;
  }
  WriteBmp(*this, out);
}

}  // namespace tilvex
