/*
 * Draws 32-bit images with per-pixel opacity onto 24- or 32-bit canvases, or flattens such pixels
 * over white in place. DrawBlended clips the target rectangle, maps each remaining column and row
 * back to a source pixel, and mixes by opacity through BlendChannel; BlendOverWhite uses the same
 * formula against 255.
 */
#include "picture/blend.h"

#include <algorithm>
#include <string>
#include <vector>

#include "picture/error.h"

namespace tilvex {
namespace {

// Where destination column `d` of `dest_size` takes its pixel from among
// `source_size` source columns (nearest pixel).
int NearestSource(std::int64_t d, std::int64_t dest_size, std::int64_t source_size) {
  // Rounds down, so 0 <= d < dest_size stays inside the source: column 3 of 4 from 2 source
  // columns gives 3 * 2 / 4 = 1. The 64-bit product cannot overflow for int sizes.
  return static_cast<int>(d * source_size / dest_size);
}

}  // namespace

void DrawBlended(Raster& canvas, const Rect& rect, const Raster& image) {
  if (rect.Width() <= 0 || rect.Height() <= 0 || !image.HasPixels() || !canvas.HasPixels()) return;
  const int bytes_per_pixel = canvas.BitsPerPixel() / 8;
  if (canvas.BitsPerPixel() != 24 && canvas.BitsPerPixel() != 32) {
    Fail(Fault::kCannotDrawOnto, {.code = canvas.BitsPerPixel()});
  }
  const int left = std::max(rect.left, 0);
  const int right = std::min(rect.right, canvas.Width());
  const int top = std::max(rect.top, 0);
  const int bottom = std::min(rect.bottom, canvas.Height());
  if (left >= right || top >= bottom) return;
  std::vector<int> source_x(static_cast<std::size_t>(right - left));
  for (int x = left; x < right; ++x) {
    // Byte offsets, shared by all rows. Counting from rect.left, not the clipped left, keeps a
    // partly hidden image in place.
    source_x[x - left] = 4 * NearestSource(x - rect.left, rect.Width(), image.Width());
  }
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* src = image.Row(NearestSource(y - rect.top, rect.Height(), image.Height()));
    std::uint8_t* dst = canvas.MutableRow(y) + static_cast<std::size_t>(left) * bytes_per_pixel;
    for (int i = 0; i < right - left; ++i, dst += bytes_per_pixel) {
      const std::uint8_t* s = src + source_x[i];
      const unsigned alpha = s[3];
      if (alpha == 0) continue;
      if (alpha == 255) {
        dst[0] = s[0];
        dst[1] = s[1];
        dst[2] = s[2];
        continue;
      }
      // Only three bytes are written, so a 32-bit canvas keeps its fourth.
      for (int c = 0; c < 3; ++c) dst[c] = BlendChannel(s[c], dst[c], alpha);
    }
  }
}

void BlendOverWhite(std::uint8_t* pixels, int count) {
  for (std::uint8_t* p = pixels; p != pixels + 4 * static_cast<std::ptrdiff_t>(count); p += 4) {
    const unsigned alpha = p[3];
    if (alpha != 255) {
      for (int c = 0; c < 3; ++c) p[c] = BlendChannel(p[c], 255, alpha);
    }
    p[3] = 0;
  }
}

}  // namespace tilvex
