// Turning and flipping a raster by an EXIF orientation, so that a camera's
// stored pixels show as the picture was taken.
#ifndef TILVEX_PICTURE_ORIENTATION_H_
#define TILVEX_PICTURE_ORIENTATION_H_

#include "picture/raster.h"

namespace tilvex {

// The raster as orientation `orientation` (1 to 8) says to show it: 2
// mirrors it left to right, 3 turns it half round, 4 mirrors it top to
// bottom, 5 mirrors it about the top-left to bottom-right diagonal, 6 turns
// it a quarter clockwise, 7 mirrors it about the other diagonal, 8 turns it
// a quarter anticlockwise. 5 to 8 swap width and height. The depth, palette
// and masks are kept; rasters of fewer than 8 bits per pixel come out at 32.
// Any other value gives the raster as it is.
Raster OrientedRaster(const Raster& stored, int orientation);

// True for the orientations that show the stored rows as columns.
inline bool OrientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace tilvex

#endif  // TILVEX_PICTURE_ORIENTATION_H_
