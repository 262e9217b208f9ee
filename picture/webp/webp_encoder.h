// WebP files of tiles over libwebp: lossless by default, lossy at a quality
// when asked.
#ifndef TILVEX_PICTURE_WEBP_WEBP_ENCODER_H_
#define TILVEX_PICTURE_WEBP_WEBP_ENCODER_H_

#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

// The largest picture WebP holds, each way.
inline constexpr int kMaxWebpSide = 16383;

// Quality for EncodeWebp that asks for lossless files.
inline constexpr int kWebpLossless = -1;

// Appends the WebP file of `image` (32 bits per pixel: blue, green, red
// and, when `opacity`, the pixel's opacity, not premultiplied; else a byte
// that carries nothing) to `out`: lossless, every pixel exactly as it is
// (the colour under a transparent one too), for kWebpLossless; else lossy
// at `quality` (0 to 100). Fails with kWebpEncodingError, leaving `out` as
// it was.
void EncodeWebp(const Raster& image, bool opacity, int quality, Bytes& out);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_WEBP_WEBP_ENCODER_H_
