// Variable-length LZW decompression of GIF table-based image data (GIF89a,
// appendix F), into palette indices at 1, 4 or 8 bits per pixel, with the
// standard's interlaced row order. Damaged data never fails: decoding stops
// and reports the damage.
#ifndef TILVEX_GIF_LZW_DECODER_H_
#define TILVEX_GIF_LZW_DECODER_H_

#include <cstddef>
#include <cstdint>

#include "picture/picture.h"

namespace tilvex {

struct LzwTarget {
  // Row y (0 = top) starts at pixels + y * stride; the area is zero-filled
  // and holds width x height pixels at bits_per_pixel.
  std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  int width = 0;
  int height = 0;
  int bits_per_pixel = 8;  // 1, 4 or 8; packed from the high bits down
  bool interlaced = false;
  // The frame's colour bits, 0..8: every pixel value is masked to them.
  int color_bits = 8;
};

// Decodes `encoded` (minimum code size byte, then data sub-blocks) into
// `target`. Returns true when the data was found damaged. Fails with
// "Stream read error" only when `encoded` is empty, and passes on a failure
// of `progress`.
bool DecodeRasterData(ByteSpan encoded, const LzwTarget& target, const ProgressObserver& progress);

}  // namespace tilvex

#endif  // TILVEX_GIF_LZW_DECODER_H_
