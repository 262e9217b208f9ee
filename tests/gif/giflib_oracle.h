// giflib as an independent judge of the GIF data we write: decodes a whole
// file into plain frames, and wraps bare image data into a minimal file.
#ifndef TILVEX_TESTS_GIF_GIFLIB_ORACLE_H_
#define TILVEX_TESTS_GIF_GIFLIB_ORACLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "picture/color.h"
#include "picture/picture.h"

namespace tilvex::testing {

struct OracleFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  bool local_table = false;
  std::vector<Color> palette;         // the table in force: local, else global
  std::vector<std::uint8_t> indices;  // top row first, de-interlaced
  int transparent_index = -1;
  int delay_cs = 0;
  int disposal = 0;
};

struct OracleGif {
  std::string version;  // "87a" or "89a"
  int width = 0;
  int height = 0;
  int background = 0;
  std::vector<Color> global_palette;
  std::vector<OracleFrame> frames;
  int loop_count = -1;  // -1: no NETSCAPE2.0 block
};

// Decodes `bytes` with giflib; fails (tilvex::Error) with giflib's message.
OracleGif DecodeWithGiflib(ByteSpan bytes);

// A minimal GIF87a file around one frame's image data: a grey global table
// of 2^bits entries, the image descriptor, the data and the trailer.
Bytes WrapImageData(int width, int height, int bits_per_pixel, ByteSpan image_data);

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_GIF_GIFLIB_ORACLE_H_
