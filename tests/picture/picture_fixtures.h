// For the tests of the icon, animated-cursor and metafile kinds: icon and
// cursor files built byte by byte from a description of their images, and
// the steps those tests share (filled canvases, load errors, cutting).
#ifndef TILVEX_TESTS_PICTURE_PICTURE_FIXTURES_H_
#define TILVEX_TESTS_PICTURE_PICTURE_FIXTURES_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "picture/color.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex::testing {

struct IconEntryLook {
  int width = 16;
  int height = 16;
  // 1, 4, 8, 24 or 32: a bitmap followed by its AND mask; 0: a PNG image.
  int bits = 32;
  std::function<Color(int x, int y)> color = [](int, int) { return kBlack; };
  // 0 is transparent (a set mask bit), 255 opaque; partial values only in
  // 32-bit and PNG images.
  std::function<std::uint8_t(int x, int y)> alpha = [](int, int) { return 255; };
  // A 32-bit bitmap that carries its opacity in the mask only.
  bool zero_alpha_bytes = false;
};

// The image bytes of one directory entry.
Bytes IconEntryBytes(const IconEntryLook& look);
// An icon (type 1) or cursor (type 2) file of the entries.
Bytes IconFile(const std::vector<IconEntryLook>& entries, int type = 1);
// An icon file with entries given as raw bytes.
Bytes IconFileOfRawEntries(const std::vector<Bytes>& entries, int type = 1);
// An RGBA PNG of the image.
Bytes PngBytes(int width, int height, const std::function<Color(int, int)>& color,
               const std::function<std::uint8_t(int, int)>& alpha);

// An animated cursor: the frames (icon or cursor files), the rates and
// the sequence (each left out when empty), and the header's rate.
Bytes AniFile(const std::vector<Bytes>& frames, const std::vector<std::uint32_t>& rates,
              const std::vector<std::uint32_t>& sequence, std::uint32_t header_rate = 10);

// A 32-bit raster of the size with every pixel `color`.
Raster FilledRaster(int width, int height, Color color);
// The message with which `picture` refuses `bytes`; testing::kNoFailure when
// it loads.
std::string LoadError(Picture& picture, const Bytes& bytes);
// Cuts `picture` into tiles of the size in `folder`, BMP tiles only.
void CutToBmpTiles(Picture& picture, const std::filesystem::path& folder, int tile_height,
                   int tile_width);

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_PICTURE_PICTURE_FIXTURES_H_
