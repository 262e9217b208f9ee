#include "gif/indexed_bmp.h"

#include <algorithm>
#include <cstring>

#include "picture/error.h"
#include "picture/limits.h"
#include "picture/raster.h"

namespace tilvex {

namespace {

constexpr char kEncodingError[] = "GIF image encoding error";

void Put16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, value);
  Put16(at + 2, value >> 16);
}

std::size_t PaletteEntries(int bits_per_pixel) {
  return bits_per_pixel <= 8 ? std::size_t{1} << bits_per_pixel : 0;
}

}  // namespace

IndexedBmp IndexedBmp::Create(int width, int height, int bits_per_pixel) {
  std::size_t area = CheckedPixelAreaBytes(width, height, bits_per_pixel);
  std::size_t row_offset = kPaletteOffset + 4 * PaletteEntries(bits_per_pixel);
  IndexedBmp bmp;
  bmp.bytes_.assign(row_offset + area, 0);
  std::uint8_t* b = bmp.bytes_.data();
  b[0] = 'B';
  b[1] = 'M';
  Put32(b + 2, static_cast<std::uint32_t>(bmp.bytes_.size()));
  Put32(b + 10, static_cast<std::uint32_t>(row_offset));
  Put32(b + 14, kInfoHeaderSize);
  Put32(b + 18, static_cast<std::uint32_t>(width));
  Put32(b + 22, static_cast<std::uint32_t>(height));
  Put16(b + 26, 1);
  Put16(b + 28, static_cast<std::uint32_t>(bits_per_pixel));
  Put32(b + 34, static_cast<std::uint32_t>(area));
  return bmp;
}

std::uint32_t IndexedBmp::Read32(std::size_t at) const {
  if (bytes_.size() < at + 4) return 0;
  const std::uint8_t* p = bytes_.data() + at;
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

int IndexedBmp::Read16(std::size_t at) const {
  if (bytes_.size() < at + 2) return 0;
  return bytes_[at] | (bytes_[at + 1] << 8);
}

void IndexedBmp::Write32(std::size_t at, std::uint32_t value) {
  if (bytes_.size() >= at + 4) Put32(bytes_.data() + at, value);
}

std::size_t IndexedBmp::RowSize() const {
  std::int32_t width = Width();
  return width > 0 ? RowStride(width, BitsPerPixel()) : 0;
}

Color IndexedBmp::PaletteColor(int index) const {
  std::size_t at = kPaletteOffset + 4 * static_cast<std::size_t>(index);
  if (index < 0 || bytes_.size() < at + 4) return kBlack;
  return MakeColor(bytes_[at + 2], bytes_[at + 1], bytes_[at]);
}

void IndexedBmp::SetPaletteColor(int index, Color color) {
  std::uint8_t* entry = bytes_.data() + kPaletteOffset + 4 * static_cast<std::size_t>(index);
  entry[0] = BlueOf(color);
  entry[1] = GreenOf(color);
  entry[2] = RedOf(color);
  entry[3] = 0;
}

const std::uint8_t* IndexedBmp::Rows() const {
  std::int32_t width = Width();
  std::int32_t height = Height();
  int bits = BitsPerPixel();
  if (width <= 0 || height <= 0 || bits <= 0 || bits > 32) Fail(kEncodingError);
  // Division form, so that a huge height cannot overflow the product.
  std::size_t offset = RowOffset();
  if (offset > bytes_.size()) Fail(kEncodingError);
  std::size_t available = bytes_.size() - offset;
  std::size_t row_size = RowSize();
  if (available / row_size < static_cast<std::size_t>(height)) Fail(kEncodingError);
  return bytes_.data() + offset;
}

IndexedBmp IndexedBmpFromRaster(const Raster& raster) {
  int bits = raster.BitsPerPixel();
  IndexedBmp bmp = IndexedBmp::Create(raster.Width(), raster.Height(), bits);
  const std::vector<Color>& palette = raster.Palette();
  int entries = static_cast<int>(std::min(palette.size(), PaletteEntries(bits)));
  for (int i = 0; i < entries; ++i) bmp.SetPaletteColor(i, palette[i]);
  std::size_t copy = std::min(bmp.RowSize(), raster.Stride());
  for (int y = 0; y < raster.Height(); ++y) {
    std::memcpy(bmp.MutableStoredRow(raster.Height() - 1 - y), raster.Row(y), copy);
  }
  return bmp;
}

}  // namespace tilvex
