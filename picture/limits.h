// How large a picture may be before any reader allocates for it. One value
// serves the desktop program, the command-line cutter and the fuzz targets.
#ifndef TILVEX_PICTURE_LIMITS_H_
#define TILVEX_PICTURE_LIMITS_H_

#include <cstddef>
#include <cstdint>

namespace tilvex {

struct DecodeLimits {
  // 2^28 pixels: a 16384 x 16384 picture, 1 GiB at 32 bits per pixel. Larger
  // claims in a header are refused before anything is allocated.
  std::int64_t max_pixels = std::int64_t{1} << 28;
  // 1.25 GiB: the largest picture as an uncompressed 32-bit BMP (1 GiB)
  // with room to spare. Larger files are refused before they are read.
  std::int64_t max_file_bytes = std::int64_t{5} << 28;
  // Pictures read a band of rows at a time (tilvex-cut's JPEGs of one scan,
  // non-interlaced PNGs, uncompressed BMPs) may be this many pixels each
  // way, whatever their area: what they cost is one band of rows, whose
  // area is held to max_pixels as it is allocated.
  std::int64_t max_band_side = 65535;
};

// How a reader holds a picture's pixels: all at once, or one band of rows
// at a time.
enum class Holding { kWhole, kBands };

const DecodeLimits& CurrentDecodeLimits();
void SetDecodeLimits(const DecodeLimits& limits);

// Bytes of one row of `width` pixels at `bits_per_pixel`, padded to a
// multiple of 4 bytes. Width must be 0 or more and already checked.
constexpr std::size_t RowStride(std::int64_t width, int bits_per_pixel) {
  return static_cast<std::size_t>(((width * bits_per_pixel + 31) / 32) * 4);
}

// The byte size of a pixel area, rows padded to 4 bytes. Fails with "picture
// too large" when the area is negative or exceeds the current limits, so
// callers check before they allocate.
std::size_t CheckedPixelAreaBytes(std::int64_t width, std::int64_t height, int bits_per_pixel);

// Fails with "picture too large" when a picture of `width` x `height`
// cannot be held as `holding` says: whole, within max_pixels; in bands,
// each side within max_band_side.
void CheckPictureSize(std::int64_t width, std::int64_t height, Holding holding);

// Pictures of several frames held decoded at once (animated cursors) may
// take together as many bytes as the largest single picture at 32 bits per
// pixel, 4 x max_pixels (1 GiB): the pixel limit itself in 32-bit cursor
// frames, four times it in 8-bit GIF frames, which the fuzz targets keep
// to. A cut into animated tiles never holds a GIF's frames together
// (tiling/gif_tiles.h).
std::int64_t MaxHeldFrameBytes();
// Fails with "animation too large" when frames of `bytes` in all exceed
// MaxHeldFrameBytes().
void CheckHeldFrameBytes(std::int64_t bytes);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_LIMITS_H_
