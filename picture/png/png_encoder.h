// PNG files of tiles over libpng: 8-bit RGB, or RGBA for a tile with an
// opacity per pixel, written for speed, since a cut writes thousands.
#ifndef TILVEX_PICTURE_PNG_PNG_ENCODER_H_
#define TILVEX_PICTURE_PNG_PNG_ENCODER_H_

#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

// Appends the PNG file of `image` (32 bits per pixel: blue, green, red and,
// when `opacity`, the pixel's opacity, not premultiplied; else a byte that
// carries nothing) to `out`. Fails with kPngEncodingError, leaving `out` as
// it was.
void EncodePng(const Raster& image, bool opacity, Bytes& out);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_PNG_PNG_ENCODER_H_
