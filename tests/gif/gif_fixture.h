// Builds small GIF files and LZW code streams for the tests, from a readable
// description of what each test needs.
#ifndef TILVEX_TESTS_GIF_GIF_FIXTURE_H_
#define TILVEX_TESTS_GIF_GIF_FIXTURE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "picture/picture.h"

namespace tilvex::testing {

// Packs codes of the given widths least significant bit first.
Bytes PackCodes(const std::vector<std::pair<int, int>>& codes_and_widths);

// The image data of a frame: the code size byte, `packed` cut into
// sub-blocks of at most `block_size` bytes, and the terminator.
Bytes ImageData(int min_code_size, const Bytes& packed, int block_size = 255);

// Valid image data for `pixels` that uses literal codes only, growing the
// code width as a decoder does and clearing before the table fills. Without
// `leading_clear` the data starts with the first pixel's code, which the
// GIF standard allows: the start counts as right after a clear code.
Bytes LiteralImageData(int min_code_size, const std::vector<int>& pixels,
                       bool leading_clear = true);

// A GIF file put together block by block.
class GifFile {
 public:
  // Header "GIF89a" (or `version`) and the logical screen descriptor; a
  // global colour table of `global_colors` entries (0: none).
  GifFile(int width, int height, std::vector<std::uint32_t> global_colors = {},
          std::string version = "89a", int background = 0);

  GifFile& GraphicControl(int delay, int transparent_index = -1, int disposal = 0);
  GifFile& Comment(const std::vector<std::string>& lines);
  GifFile& Application(const std::string& id, const Bytes& first_block);
  GifFile& PlainText();
  // An image descriptor with an optional local table, then the data.
  GifFile& Image(int left, int top, int width, int height, const Bytes& data,
                 std::vector<std::uint32_t> local_colors = {}, bool interlaced = false);
  GifFile& Raw(const Bytes& bytes);
  GifFile& Trailer();
  const Bytes& bytes() const { return bytes_; }

 private:
  void Table(const std::vector<std::uint32_t>& colors);
  void SubBlocks(const std::vector<std::string>& blocks);
  Bytes bytes_;
};

// The palette indices of a raster's pixels, top row first.
std::vector<int> RasterIndices(const class Raster& raster);

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_GIF_GIF_FIXTURE_H_
