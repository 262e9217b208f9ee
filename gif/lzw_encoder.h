// The LZW encoder of GIF image data (GIF89a, table-based image data): the
// minimum code size byte, the variable-length codes packed into data
// sub-blocks, and the block terminator.
#ifndef TILVEX_GIF_LZW_ENCODER_H_
#define TILVEX_GIF_LZW_ENCODER_H_

#include <cstdint>

#include "picture/picture.h"

namespace tilvex {

// Appends the image data of one indexed raster to `out`.
//
// `rows` holds `height` rows of `width` pixels at `bits_per_pixel` (1, 4 or
// 8) in the layout of a BMP pixel array: rows bottom-up, each padded to a
// multiple of 4 bytes, pixels packed from the most significant bits of a
// byte down. Width and height are at least 1. Rows are encoded top row
// first (never interlaced).
//
// `progress`, when set, hears the starting stage (0 %), the running stage
// after every row and the ending stage (100 %, empty text); when anything
// fails, the ending stage with 0 % and the failure's text instead, and the
// failure then propagates.
void EncodeRasterData(Bytes& out, int width, int height, int bits_per_pixel,
                      const std::uint8_t* rows, const ProgressObserver& progress);

// Appends the image data of `width` x `height` palette indices, one byte
// each, top row first, rows `stride` bytes apart, for a colour table of
// 2^table_bits entries (table_bits 1..8; every index below 2^table_bits).
// The minimum code size is table_bits, and at least 2 as GIF requires.
void EncodeIndices(Bytes& out, int width, int height, int table_bits, const std::uint8_t* indices,
                   std::size_t stride);

}  // namespace tilvex

#endif  // TILVEX_GIF_LZW_ENCODER_H_
