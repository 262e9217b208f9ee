// An indexed BMP image held in memory: 1, 4 or 8 bits per pixel with a full
// palette. It is the hand-over form between colour reduction and the GIF
// frame encoder, laid out exactly as the BMP writer writes a file
// (picture/bmp/bmp_format.h): the 14-byte file header, the 40-byte
// information header, the palette of 2, 16 or 256 entries at offset 54, and
// the rows, bottom row first, each padded to 4 bytes.
#ifndef TILVEX_GIF_INDEXED_BMP_H_
#define TILVEX_GIF_INDEXED_BMP_H_

#include <cstddef>
#include <cstdint>

#include "picture/bmp/bmp_format.h"
#include "picture/color.h"
#include "picture/picture.h"

namespace tilvex {

class Raster;

class IndexedBmp {
 public:
  static constexpr std::size_t kPaletteOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize;  // 54

  // An empty image (no bytes).
  IndexedBmp() = default;
  // Takes over the bytes of a BMP image as they are; the accessors below
  // read its headers, and Rows() checks that the rows are all there.
  explicit IndexedBmp(Bytes bytes) : bytes_(std::move(bytes)) {}

  // A zeroed image of the given size and depth (1, 4, 8 or 24 bits) with
  // both headers filled in; the palette (2^bits entries, none for 24 bits)
  // and the rows are all zero. Fails before allocating when the area cannot
  // be held.
  static IndexedBmp Create(int width, int height, int bits_per_pixel);

  const Bytes& bytes() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }

  // Header fields; 0 when the bytes are too short to hold them.
  std::int32_t Width() const { return static_cast<std::int32_t>(Read32(18)); }
  std::int32_t Height() const { return static_cast<std::int32_t>(Read32(22)); }
  int BitsPerPixel() const { return Read16(28); }
  std::uint32_t RowOffset() const { return Read32(10); }
  std::uint32_t ColorsUsed() const { return Read32(46); }
  void SetColorsUsed(std::uint32_t count) { Write32(46, count); }
  std::size_t RowSize() const;

  // Palette entry `index` (below 2^bits) as 0x00BBGGRR.
  Color PaletteColor(int index) const;
  void SetPaletteColor(int index, Color color);

  // The pixel rows from RowOffset(), bottom row first. Fails with
  // "GIF image encoding error" unless the image is 1 x 1 or larger and
  // the bytes hold every row.
  const std::uint8_t* Rows() const;
  // Stored row `index` (0 = bottom row) for writing; only for an image made
  // by Create().
  std::uint8_t* MutableStoredRow(int index) {
    return bytes_.data() + RowOffset() + RowSize() * static_cast<std::size_t>(index);
  }

 private:
  std::uint32_t Read32(std::size_t at) const;
  int Read16(std::size_t at) const;
  void Write32(std::size_t at, std::uint32_t value);

  Bytes bytes_;
};

// A raster of 1, 4 or 8 bits per pixel serialised as an IndexedBmp with its
// own palette, padded with black to the full 2, 16 or 256 entries.
IndexedBmp IndexedBmpFromRaster(const Raster& raster);

}  // namespace tilvex

#endif  // TILVEX_GIF_INDEXED_BMP_H_
