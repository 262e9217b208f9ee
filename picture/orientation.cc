/*
 * Builds a mirrored or turned copy of a raster by walking the stored pixels from a start point
 * with two steps, one per output column and one per output row. WalkOf gives these in pixels,
 * OrientedRaster turns them into byte offsets, and CopyWalk gathers one output row at a time.
 */
#include "picture/orientation.h"

#include <cstddef>
#include <cstring>

namespace tilvex {

namespace {

// Where output pixel (x, y) comes from: stored column
// x0 + x * ux + y * vx and stored row y0 + x * uy + y * vy.
struct Walk {
  int x0, y0, ux, uy, vx, vy;
};

// With orientation 6 and a stored size of 3 by 2, the walk starts at column 0, row 1; the next
// output pixel comes from row 0, and the next output row from column 1.
Walk WalkOf(int orientation, int width, int height) {
  const int right = width - 1;
  const int bottom = height - 1;
  switch (orientation) {
    case 2:
      return {right, 0, -1, 0, 0, 1};
    case 3:
      return {right, bottom, -1, 0, 0, -1};
    case 4:
      return {0, bottom, 1, 0, 0, -1};
    case 5:
      return {0, 0, 0, 1, 1, 0};
    case 6:
      return {0, bottom, 0, -1, 1, 0};
    case 7:
      return {right, bottom, 0, -1, -1, 0};
    case 8:
      return {right, 0, 0, 1, -1, 0};
    default:
      return {0, 0, 1, 0, 0, 1};
  }
}

template <int kBytes>
void CopyWalk(const std::uint8_t* from, std::ptrdiff_t step, std::uint8_t* to, int count) {
  for (int x = 0; x < count; ++x, from += step, to += kBytes) std::memcpy(to, from, kBytes);
}

}  // namespace

Raster OrientedRaster(const Raster& stored, int orientation) {
  if (orientation < 2 || orientation > 8 || !stored.HasPixels()) return stored;
  // Pixels of fewer than 8 bits share bytes; they are turned as 32-bit ones.
  Raster source = stored;
  if (source.BitsPerPixel() < 8) source = MakeFullSizeRaster(source);
  // Read after the conversion above, so that size, depth and stride all describe the raster being
  // walked.
  const int width = source.Width();
  const int height = source.Height();
  const int bytes = source.BitsPerPixel() / 8;
  const bool swap = OrientationSwapsSides(orientation);
  Raster turned(source.BitsPerPixel());
  turned.Allocate(swap ? height : width, swap ? width : height, source.BitsPerPixel());
  if (source.BitsPerPixel() <= 8) turned.SetPalette(source.Palette());
  turned.SetMasks(source.Masks());

  const Walk w = WalkOf(orientation, width, height);
  // Signed, because a walk may run leftwards or upwards and its steps are then negative.
  const auto stride = static_cast<std::ptrdiff_t>(source.Stride());
  // For orientation 6 at 3 bytes per pixel and a stride of 12, step_x is -12 and step_y is 3.
  const std::ptrdiff_t step_x = w.ux * bytes + w.uy * stride;
  const std::ptrdiff_t step_y = w.vx * bytes + w.vy * stride;
  const std::uint8_t* origin = source.Bits() + w.y0 * stride + std::ptrdiff_t{w.x0} * bytes;
  for (int y = 0; y < turned.Height(); ++y) {
    const std::uint8_t* from = origin + step_y * y;
    std::uint8_t* to = turned.MutableRow(y);
    switch (bytes) {
      case 1:
        CopyWalk<1>(from, step_x, to, turned.Width());
        break;
      case 2:
        CopyWalk<2>(from, step_x, to, turned.Width());
        break;
      case 3:
        CopyWalk<3>(from, step_x, to, turned.Width());
        break;
      default:
        CopyWalk<4>(from, step_x, to, turned.Width());
        break;
    }
  }
  return turned;
}

}  // namespace tilvex
