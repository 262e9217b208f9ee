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

// The file header, the info header and a zeroed palette of an image whose
// rows take `area` bytes; the rows themselves are not added.
Bytes HeadersAndPalette(int width, int height, int bits_per_pixel, std::size_t area) {
  std::size_t row_offset = IndexedBmp::kPaletteOffset + 4 * PaletteEntries(bits_per_pixel);
  Bytes bytes;
  bytes.reserve(row_offset + area);
  bytes.assign(row_offset, 0);
  std::uint8_t* b = bytes.data();
  b[0] = 'B';
  b[1] = 'M';
  Put32(b + 2, static_cast<std::uint32_t>(row_offset + area));
  Put32(b + 10, static_cast<std::uint32_t>(row_offset));
  Put32(b + 14, IndexedBmp::kInfoHeaderSize);
  Put32(b + 18, static_cast<std::uint32_t>(width));
  Put32(b + 22, static_cast<std::uint32_t>(height));
  Put16(b + 26, 1);
  Put16(b + 28, static_cast<std::uint32_t>(bits_per_pixel));
  Put32(b + 34, static_cast<std::uint32_t>(area));
  return bytes;
}

}  // namespace

IndexedBmp IndexedBmp::Create(int width, int height, int bits_per_pixel) {
  std::size_t area = CheckedPixelAreaBytes(width, height, bits_per_pixel);
  IndexedBmp bmp;
  bmp.bytes_ = HeadersAndPalette(width, height, bits_per_pixel, area);
  bmp.bytes_.resize(bmp.bytes_.size() + area, 0);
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
  const int width = raster.Width();
  const int height = raster.Height();
  const int bits = raster.BitsPerPixel();
  std::size_t area = CheckedPixelAreaBytes(width, height, bits);
  Bytes bytes = HeadersAndPalette(width, height, bits, area);
  const std::vector<Color>& palette = raster.Palette();
  std::size_t entries = std::min(palette.size(), PaletteEntries(bits));
  for (std::size_t i = 0; i < entries; ++i) {
    std::uint8_t* entry = bytes.data() + IndexedBmp::kPaletteOffset + 4 * i;
    entry[0] = BlueOf(palette[i]);
    entry[1] = GreenOf(palette[i]);
    entry[2] = RedOf(palette[i]);
  }
  // Bottom row first; both sides pad rows to 4 bytes.
  const std::size_t row_size = RowStride(width, bits);
  for (int y = height - 1; y >= 0; --y) {
    bytes.insert(bytes.end(), raster.Row(y), raster.Row(y) + row_size);
  }
  return IndexedBmp(std::move(bytes));
}

}  // namespace tilvex
