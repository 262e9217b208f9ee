// Fixtures for the tests of GIF writing: rasters described by a function or
// by index rows, and a walk over the blocks of a written GIF file.
#ifndef TILVEX_TESTS_GIF_WRITE_FIXTURES_H_
#define TILVEX_TESTS_GIF_WRITE_FIXTURES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/color.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex::testing {

// A 32-bit raster whose pixel x, y (y from the top) is color_at(x, y).
Raster MakeColorRaster(int width, int height, const std::function<Color(int x, int y)>& color_at);

// A raster of 1, 4 or 8 bits with the given palette and indices (top row
// first, one per pixel).
Raster MakeIndexedRaster(int width, int height, int bits, const std::vector<Color>& palette,
                         const std::vector<std::uint8_t>& indices);

// One block of a GIF file. Kinds: "header" (6 bytes), "screen" (descriptor
// and global table), "extension F9" (and "extension FF", "FE", "01": the
// whole extension), "image" (descriptor and local table), "data" (minimum
// code size, sub-blocks and terminator), "trailer".
struct GifBlock {
  std::string kind;
  Bytes bytes;
};

// The blocks of a well-formed file, in order, up to its trailer; fails
// (tilvex::Error) on a malformed one.
std::vector<GifBlock> WalkGifBlocks(const Bytes& file);

// The blocks of one kind, in order.
std::vector<Bytes> BlocksOfKind(const std::vector<GifBlock>& blocks, const std::string& kind);

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_GIF_WRITE_FIXTURES_H_
