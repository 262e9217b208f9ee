// Colour reduction: a raster of any depth becomes an IndexedBmp of 1, 4, 8 or
// 24 bits per pixel. GIF frames built from full-colour rasters go through it
// at 8 bits with the histogram method, or the grey method for a frame that is
// to be reduced to shades of grey.
#ifndef TILVEX_GIF_COLOR_REDUCTION_H_
#define TILVEX_GIF_COLOR_REDUCTION_H_

#include "gif/indexed_bmp.h"

namespace tilvex {

class Raster;

enum class ReductionMethod {
  // Keeps the (up to) 256 most frequent colours, coarsening all colours
  // first while more than 2049 distinct ones remain; every other colour
  // takes the nearest kept one.
  kHistogram = 0,
  // Median cut over a 4-bit-per-channel colour cube.
  kMedianCut = 1,
  // Fixed palette of 7 red x 8 green x 4 blue levels (224 colours).
  kFixed224 = 2,
  // Fixed palette of 6 levels per channel (216 colours).
  kFixed216 = 3,
  // Three ramps of 64 levels of pure red, green and blue; each pixel keeps
  // one channel, chosen by (row + column) mod 3.
  kChannelRamps = 4,
  // 256 shades of grey.
  kGrey = 5,
};

// Converts `raster` to `bits_per_pixel` (1, 4, 8 or 24). At 8 bits the method
// chooses the palette; at 1, 4 and 24 bits the method is not used. A raster
// that already has the requested depth is taken as it is (except for the
// grey method). Fails with "Bitmap image is not valid" for a raster without
// pixels and "BitmapToMemoryStream: pixel format not implemented" for other
// depths.
IndexedBmp BitmapToMemoryStream(const Raster& raster, int bits_per_pixel, ReductionMethod method);

}  // namespace tilvex

#endif  // TILVEX_GIF_COLOR_REDUCTION_H_
