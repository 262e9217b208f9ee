/*
 * Holds a BMP file as one byte vector and works on it in place: header fields, palette entries and
 * rows are found at their file offsets on each call, and nothing is cached. Create and
 * IndexedBmpFromRaster build complete images; for bytes from elsewhere, a header too short reads
 * as zeros, which Rows() then refuses.
 */
#include "gif/indexed_bmp.h"

#include "picture/bmp/bmp_format.h"
#include "picture/byte_reader.h"
#include "picture/byte_writer.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "picture/raster.h"

namespace tilvex {

IndexedBmp IndexedBmp::Create(int width, int height, int bits_per_pixel) {
  std::size_t area = CheckedPixelAreaBytes(width, height, bits_per_pixel);
  IndexedBmp bmp;
  AppendBmpHeaders(width, height, bits_per_pixel, static_cast<std::uint32_t>(area), nullptr, {},
                   bmp.bytes_);
  bmp.bytes_.resize(bmp.bytes_.size() + area, 0);
  return bmp;
}

std::uint32_t IndexedBmp::Read32(std::size_t at) const {
  return bytes_.size() < at + 4 ? 0 : LoadU32(bytes_.data() + at);
}

int IndexedBmp::Read16(std::size_t at) const {
  return bytes_.size() < at + 2 ? 0 : LoadU16(bytes_.data() + at);
}

void IndexedBmp::Write32(std::size_t at, std::uint32_t value) {
  if (bytes_.size() >= at + 4) StoreU32(bytes_.data() + at, value);
}

std::size_t IndexedBmp::RowSize() const {
  std::int32_t width = Width();
  return width > 0 ? RowStride(width, BitsPerPixel()) : 0;
}

Color IndexedBmp::PaletteColor(int index) const {
  std::size_t at = kPaletteOffset + 4 * static_cast<std::size_t>(index);
  // A negative index has wrapped in the line above, so it is refused before the offset is used.
  // Index 3 reads blue, green and red at 66, 67 and 68.
  if (index < 0 || bytes_.size() < at + 4) return kBlack;
  return MakeColor(bytes_[at + 2], bytes_[at + 1], bytes_[at]);
}

void IndexedBmp::SetPaletteColor(int index, Color color) {
  // Unlike PaletteColor, this has no range check: the bytes must already hold the entry.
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
  // Width and depth above zero also keep row_size above zero for the division below.
  if (width <= 0 || height <= 0 || bits <= 0 || bits > 32) Fail(Fault::kGifEncodingError);
  // Division form, so that a huge height cannot overflow the product.
  std::size_t offset = RowOffset();
  // Must come before the subtraction, which would wrap.
  if (offset > bytes_.size()) Fail(Fault::kGifEncodingError);
  std::size_t available = bytes_.size() - offset;
  std::size_t row_size = RowSize();
  // With 20 bytes available and rows of 8, 2 whole rows fit, so a height of 3 fails.
  if (available / row_size < static_cast<std::size_t>(height)) Fail(Fault::kGifEncodingError);
  return bytes_.data() + offset;
}

IndexedBmp IndexedBmpFromRaster(const Raster& raster) {
  // Refused before anything is allocated, as Create refuses it.
  CheckedPixelAreaBytes(raster.Width(), raster.Height(), raster.BitsPerPixel());
  Bytes bytes;
  WriteBmp(raster, bytes);
  return IndexedBmp(std::move(bytes));
}

}  // namespace tilvex
