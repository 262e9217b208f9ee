/*
 * Checks what happens to a raster's pixels when it is resized, shared or copied in part. Sources
 * are generated pictures or small palettes built by hand, and results are mostly read back as
 * colours, so palette and direct-colour rasters can be compared alike. The last test takes a
 * picture through a BMP file and a full-size drawing.
 */
#include "picture/raster.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace tilvex {
namespace {

TEST(RasterTest, GrowingKeepsThePictureTopLeftAndWhitensTheRest) {
  Raster raster = testing::PhotoLikeRaster(5, 4, 1);
  // Taken before the resize, as the reference for the 5 x 4 corner that must survive.
  Raster before = raster;
  raster.SetSize(8, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      Color want = x < 5 && y < 4 ? before.PixelColor(x, y) : kWhite;
      ASSERT_EQ(raster.PixelColor(x, y), want) << x << ", " << y;
    }
  }
}

TEST(RasterTest, SameSizeChangesNothingAndZeroLeavesNoPixels) {
  Raster raster = testing::PhotoLikeRaster(5, 4, 1);
  // Compares addresses, not contents: resizing to the same size must keep the same pixel memory.
  const std::uint8_t* bits = raster.Bits();
  raster.SetSize(5, 4);
  EXPECT_EQ(raster.Bits(), bits);
  raster.SetSize(0, 4);
  EXPECT_FALSE(raster.HasPixels());
  EXPECT_EQ(raster.Height(), 4);
  EXPECT_TRUE(raster.IsBlank());
}

TEST(RasterTest, CopiesShareUntilOneChanges) {
  Raster a = testing::PhotoLikeRaster(3, 3, 1);
  Raster b = a;
  EXPECT_TRUE(a.SharesDataWith(b));
  // MutableRow has to give b its own pixels before the write, or the 7 would show in a as well.
  b.MutableRow(1)[0] = 7;
  EXPECT_FALSE(a.SharesDataWith(b));
  EXPECT_NE(a.Row(1)[0], 7);
}

TEST(RasterTest, PaletteRastersWhitenWithTheirWhitestEntry) {
  Raster raster(4);
  // No entry is pure white, so new pixels must take index 1; rows filled with zeros would show
  // black.
  raster.SetPalette({kBlack, MakeColor(250, 250, 250), MakeColor(255, 0, 0)});
  raster.SetSize(3, 2);
  EXPECT_EQ(raster.PixelColor(2, 1), MakeColor(250, 250, 250));
}

TEST(CopyRectangleTest, ClipsToTheDestinationAndWhitensWhatLiesOutsideTheSource) {
  Raster source = testing::PhotoLikeRaster(10, 10, 4);
  Raster tile;
  tile.SetSize(4, 3);
  // A tile rectangle that reaches past the source's right edge.
  CopyRectangle(tile, Rect{0, 0, 6, 5}, source, Rect{8, 2, 14, 7});
  // Both rectangles are 6 x 5, so nothing is scaled: tile (1, 2) reads source (9, 4), while tile
  // column 2 would need source column 10, past the last one, 9.
  EXPECT_EQ(tile.PixelColor(0, 0), source.PixelColor(8, 2));
  EXPECT_EQ(tile.PixelColor(1, 2), source.PixelColor(9, 4));
  EXPECT_EQ(tile.PixelColor(2, 0), kWhite);
  EXPECT_EQ(tile.PixelColor(3, 2), kWhite);
}

TEST(CopyRectangleTest, ScalesByRepeatingAndDroppingPixels) {
  Raster source(8);
  source.Allocate(2, 1, 8);
  source.SetPalette({MakeColor(255, 0, 0), MakeColor(0, 0, 255)});
  source.MutableRow(0)[0] = 0;
  source.MutableRow(0)[1] = 1;
  Raster wide;
  wide.SetSize(4, 2);
  CopyRectangle(wide, Rect{0, 0, 4, 2}, source, Rect{0, 0, 2, 1});
  // Each source pixel becomes a 2 x 2 block: columns 0 and 1 are red, 2 and 3 blue.
  EXPECT_EQ(wide.PixelColor(0, 0), MakeColor(255, 0, 0));
  EXPECT_EQ(wide.PixelColor(1, 1), MakeColor(255, 0, 0));
  EXPECT_EQ(wide.PixelColor(2, 0), MakeColor(0, 0, 255));
  EXPECT_EQ(wide.PixelColor(3, 1), MakeColor(0, 0, 255));
}

TEST(CopyRectangleTest, KeyColourPixelsLeaveTheDestinationAsItWas) {
  Raster source(8);
  source.Allocate(2, 1, 8);
  source.SetPalette({MakeColor(1, 2, 3), MakeColor(0, 0, 255)});
  source.MutableRow(0)[1] = 1;
  Raster canvas;
  canvas.SetSize(2, 1);
  CopyRectangleKeyed(canvas, Rect{0, 0, 2, 1}, source, Rect{0, 0, 2, 1}, MakeColor(1, 2, 3));
  // The key is matched by colour: entry 0 equals it, so the white left by SetSize stays.
  EXPECT_EQ(canvas.PixelColor(0, 0), kWhite);
  EXPECT_EQ(canvas.PixelColor(1, 0), MakeColor(0, 0, 255));
}

TEST(DrawTest, AHundredByEightyBmpFillsAFullSizeRaster) {
  testing::TempDir dir;
  Raster picture = testing::PhotoLikeRaster(100, 80, 8);
  picture.SaveFile(dir.File("p.bmp"));
  Raster loaded;
  loaded.LoadFile(dir.File("p.bmp"));
  Raster drawn = MakeFullSizeRaster(loaded);
  EXPECT_EQ(testing::FirstColorDifference(drawn, picture), "");
}

}  // namespace
}  // namespace tilvex
