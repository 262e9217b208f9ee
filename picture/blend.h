// Pictures with an opacity per pixel (icons, cursors, PNG and WebP
// pictures) drawn over what lies beneath them.
#ifndef TILVEX_PICTURE_BLEND_H_
#define TILVEX_PICTURE_BLEND_H_

#include <cstdint>

#include "picture/geometry.h"
#include "picture/raster.h"

namespace tilvex {

// One colour channel of `over` at opacity `alpha` (0..255) laid over
// `under`, rounded to the nearest.
inline std::uint8_t BlendChannel(unsigned over, unsigned under, unsigned alpha) {
  return static_cast<std::uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
}

// Draws `image` (32 bits: blue, green, red, opacity, not premultiplied)
// into `rect` of `canvas`, nearest pixel when the sizes differ, blending
// each pixel over what the canvas holds by its opacity. The canvas has 24
// or 32 bits per pixel.
void DrawBlended(Raster& canvas, const Rect& rect, const Raster& image);

// Lays `count` pixels of blue, green, red, opacity over white in place,
// leaving blue, green, red, 0: as DrawBlended onto a white canvas.
void BlendOverWhite(std::uint8_t* pixels, int count);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_BLEND_H_
