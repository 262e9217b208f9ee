// A GIF picture, animated or not, cuts like a BMP or a JPEG: tilvex-cut
// --no-gif writes BMP and JPEG tiles of its logical screen as it shows its
// first frame, white where that is transparent.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "picture/raster.h"
#include "tests/gif/gif_fixture.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::GifFile;
using testing::LiteralImageData;

TEST(GifCutTest, NoGifCutsTheFirstFrameIntoBmpAndJpegTiles) {
  // First frame 30 x 20 at 5, 5 on a 50 x 40 screen: column x of it has
  // colour x % 4; the second frame is larger and all colour 3.
  const std::vector<std::uint32_t> colors = {MakeColor(200, 0, 0), MakeColor(0, 200, 0),
                                             MakeColor(0, 0, 200), MakeColor(90, 90, 90)};
  std::vector<int> first, second(50 * 40, 3);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) first.push_back(x % 4);
  }
  testing::TempDir dir;
  testing::WriteFileBytes(dir.File("anim.gif"),
                          GifFile(50, 40, colors)
                              .Application("NETSCAPE2.0", {1, 0, 0})
                              .GraphicControl(10, 0)
                              .Image(5, 5, 30, 20, LiteralImageData(2, first))
                              .GraphicControl(10)
                              .Image(0, 0, 50, 40, LiteralImageData(2, second))
                              .Trailer()
                              .bytes());
  const std::string out = dir.File("out");
  ASSERT_EQ(testing::RunCommand(std::string(TILVEX_CUT_PATH) + " -q --no-gif -H 10 -W 16 -o " +
                                out + " " + dir.File("anim.gif")),
            0);
  // The grid lies over the 50 x 40 screen: 4 x 4 tiles.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(out)) {
    names.insert(e.path().filename().string());
  }
  std::set<std::string> want_names{"view_bmp.htm", "view_jpg.htm"};
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) {
      for (const char* extension : {".bmp", ".jpg"}) {
        want_names.insert(std::to_string(r) + "-" + std::to_string(c) + extension);
      }
    }
  }
  EXPECT_EQ(names, want_names);

  // Tile 2-2 (x 16..31, y 10..19) lies inside the first frame; its index 0
  // is transparent and shows white.
  Raster tile;
  tile.LoadFile(out + "/2-2.bmp");
  ASSERT_EQ(tile.Width(), 16);
  ASSERT_EQ(tile.Height(), 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int index = (16 + x - 5) % 4;
      ASSERT_EQ(tile.PixelColor(x, y), index == 0 ? kWhite : colors[index])
          << "pixel " << x << ", " << y;
    }
  }
  // Tile 1-1 reaches the screen's corner, where no frame has drawn.
  tile.LoadFile(out + "/1-1.bmp");
  EXPECT_EQ(tile.PixelColor(0, 0), kWhite);
  EXPECT_EQ(tile.PixelColor(6, 6), colors[1]);
}

}  // namespace
}  // namespace tilvex
