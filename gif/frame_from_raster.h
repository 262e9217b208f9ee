// Encoding a frame that was filled from a raster: the raster is brought to 1,
// 4 or 8 bits per pixel (a full-colour raster is reduced to 256 colours) and
// LZW-encoded into the frame's image data. Filling a frame from a raster is
// FillFrameFromPicture (gif/gif_frame.h).
#ifndef TILVEX_GIF_FRAME_FROM_RASTER_H_
#define TILVEX_GIF_FRAME_FROM_RASTER_H_

#include "gif/gif_frame.h"
#include "gif/indexed_bmp.h"

namespace tilvex {

// Gives the frame encoded data, a palette and an extent from its raster. The
// first frame encoded while the owner has no global table supplies it; every
// later one carries a local table. Fails with "No GIF Data to write" when
// the frame has no raster content; reduction failures propagate.
void EncodeFrameRaster(GifFrame& frame);

// The second half of EncodeFrameRaster, from the indexed form. Fails with
// "GIF image encoding error" for a depth other than 1, 4 or 8 bits or a size
// a GIF cannot hold. A failure leaves the frame without encoded data; a
// cancellation through the progress observer also resets the frame (its
// raster stays).
void EncodeIndexedBmp(GifFrame& frame, const IndexedBmp& bmp);

}  // namespace tilvex

#endif  // TILVEX_GIF_FRAME_FROM_RASTER_H_
