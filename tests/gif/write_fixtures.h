// Fixtures for the tests of GIF writing: rasters described by a function or
// by index rows, a picture that rasters cannot copy, and a walk over the
// blocks of a written GIF file.
#ifndef TILVEX_TESTS_GIF_WRITE_FIXTURES_H_
#define TILVEX_TESTS_GIF_WRITE_FIXTURES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "picture/color.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex::testing {

inline constexpr Color kRed = MakeColor(200, 10, 10);
inline constexpr Color kGreen = MakeColor(10, 200, 10);
inline constexpr Color kBlue = MakeColor(10, 10, 200);
inline constexpr Color kMagenta = MakeColor(255, 0, 255);

// A 32-bit raster whose pixel x, y (y from the top) is color_at(x, y).
Raster MakeColorRaster(int width, int height, const std::function<Color(int x, int y)>& color_at);

// A raster of 1, 4 or 8 bits with the given palette and indices (top row
// first, one per pixel).
Raster MakeIndexedRaster(int width, int height, int bits, const std::vector<Color>& palette,
                         const std::vector<std::uint8_t>& indices);

// 40 x 32 pixels in columns of three colours: red (x < 20, 640 pixels),
// green (x < 32, 384 pixels) and blue (256 pixels).
Raster ThreeColourRaster();

// The image written by SaveStream.
Bytes SavedBytes(GifImage& image);

// A 4 x 2 picture that cannot copy itself into a raster: it only draws,
// black into its left half, or fails with "cannot draw" when told to.
class HalfDrawnPicture : public Picture {
 public:
  explicit HalfDrawnPicture(bool fail_drawing = false) : fail_drawing_(fail_drawing) {}
  const char* KindName() const override { return "HalfDrawnPicture"; }
  void LoadStream(ByteSpan) override {}
  void SaveStream(Bytes&) override {}
  int ImageWidth() override { return 4; }
  int ImageHeight() override { return 2; }
  bool IsBlank() override { return false; }
  void DrawImage(Raster& canvas, const Rect& rect) override;

 private:
  bool fail_drawing_;
};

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
