// The colour reduction methods behind BitmapToMemoryStream. Each one reads a
// raster's pixels in BMP storage order (bottom row first, left to right) and
// fills the palette and the 8-bit rows of an IndexedBmp made for it.
#ifndef TILVEX_GIF_REDUCTION_METHODS_H_
#define TILVEX_GIF_REDUCTION_METHODS_H_

#include <cstdint>
#include <vector>

#include "gif/indexed_bmp.h"

namespace tilvex {

class Raster;

// A raster's pixels as blue, green, red, x quads, row by row.
class BgrxRows {
 public:
  // The raster must have pixels and outlive this object.
  explicit BgrxRows(const Raster& raster);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Stored row `index`, 0 being the bottom row of the picture. The pointer
  // stays valid until the next call.
  const std::uint8_t* StoredRow(int index);

 private:
  const Raster& raster_;
  int width_;
  int height_;
  bool direct_;
  std::vector<std::uint8_t> scratch_;
};

// Each method writes a 256-entry palette and the 8-bit rows into `out`
// (made with IndexedBmp::Create at the rows' size and 8 bits) and sets its
// colours-used field.
void ReduceByHistogram(BgrxRows& rows, IndexedBmp& out);
void ReduceByMedianCut(BgrxRows& rows, IndexedBmp& out);
void ReduceToFixedLevels(BgrxRows& rows, int red_levels, int green_levels, int blue_levels,
                         IndexedBmp& out);
void ReduceToChannelRamps(BgrxRows& rows, IndexedBmp& out);
void ReduceToGrey(BgrxRows& rows, IndexedBmp& out);

}  // namespace tilvex

#endif  // TILVEX_GIF_REDUCTION_METHODS_H_
