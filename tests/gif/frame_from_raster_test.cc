/*
 * Appends rasters to an image, saves it and checks the palettes, indices and pixels that result.
 * Appending copies the picture into the frame; reducing it to a palette and encoding it happen on
 * saving, so tests save before they look at palettes or encoded data. Saved files are read back
 * with giflib, a decoder independent of the project's own. The last test calls the encoding
 * functions directly to reach their failures.
 */
#include "gif/frame_from_raster.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gif/frame_rendering.h"
#include "gif/gif_image.h"
#include "picture/error.h"
#include "tests/gif/giflib_oracle.h"
#include "tests/gif/write_fixtures.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::DecodeWithGiflib;
using testing::ErrorOf;
using testing::kBlue;
using testing::kGreen;
using testing::kMagenta;
using testing::kRed;
using testing::MakeColorRaster;
using testing::MakeIndexedRaster;
using testing::ThreeColourRaster;

TEST(FrameFromRasterTest, AFullColourRasterIsReducedToTheGlobalTable) {
  GifImage image;
  Raster raster = ThreeColourRaster();
  image.AppendFrame(raster);
  image.AppendFrame(raster);
  // Saving is called for its effect on the frames: the palettes and the global table are filled in
  // then.
  testing::SavedBytes(image);

  const GifFrame& first = image.FrameAt(0);
  const GifFrameData& item = *first.shared_item;
  EXPECT_EQ(item.frame_palette.entry_count, 256);
  EXPECT_EQ(item.frame_palette.EntryColor(0), kRed);
  EXPECT_EQ(item.frame_palette.EntryColor(1), kGreen);
  EXPECT_EQ(item.frame_palette.EntryColor(2), kBlue);
  for (int i = 3; i < 256; ++i)
    ASSERT_EQ(item.frame_palette.EntryColor(i), MakeColor(128, 128, 128));
  EXPECT_EQ(item.color_bits, 8);
  EXPECT_EQ(item.extent, (FrameExtent{40, 32}));
  EXPECT_FALSE(first.has_local_table);
  EXPECT_FALSE(first.interlaced_rows);
  EXPECT_EQ(image.shared_data->global_palette, item.frame_palette);
  EXPECT_EQ(image.shared_data->color_bits, 8);
  EXPECT_EQ(std::tie(image.logical_width, image.logical_height),
            std::make_tuple(std::uint16_t{40}, std::uint16_t{32}));
  // The second frame, with exactly the same colours, carries its own table.
  EXPECT_TRUE(image.FrameAt(1).has_local_table);
}

// Indices must pass unchanged from raster to file. The random seed is fixed, so runs repeat the
// same pictures. Odd widths matter below 8 bits: 17 pixels of 4 bits come to 8.5 bytes.
TEST(FrameFromRasterTest, IndexedRastersKeepTheirIndicesAndPalette) {
  const std::tuple<int, int> sizes[] = {{1, 1},   {3, 2},   {17, 9},   {64, 64},
                                        {1, 300}, {300, 1}, {300, 300}};
  std::mt19937 random(3);
  for (int bits : {1, 4, 8}) {
    // A palette one entry short of full: the missing entry is written black.
    std::vector<Color> palette;
    // Stops one short: 1 colour at 1 bit, 15 at 4 and 255 at 8. Indices are drawn modulo that
    // count, so none points at the missing entry.
    for (int i = 0; i + 1 < (1 << bits); ++i) palette.push_back(random() & 0xFFFFFF);
    for (auto [width, height] : sizes) {
      std::vector<std::uint8_t> indices(std::size_t(width) * height);
      for (auto& index : indices) index = static_cast<std::uint8_t>(random() % palette.size());
      GifImage image;
      Raster raster = MakeIndexedRaster(width, height, bits, palette, indices);
      image.AppendFrame(raster);
      Bytes file = testing::SavedBytes(image);

      const GifFrameData& item = *image.FrameAt(0).shared_item;
      EXPECT_EQ(item.frame_palette.entry_count, 1 << bits);
      EXPECT_EQ(item.color_bits, bits);
      // GIF image data starts with the minimum code size, which is at least 2 even for 1-bit
      // pixels.
      EXPECT_EQ(item.encoded_data->at(0), bits == 1 ? 2 : bits);
      testing::OracleGif gif = DecodeWithGiflib(file);
      ASSERT_EQ(gif.frames.size(), 1u);
      std::vector<Color> want_palette = palette;
      want_palette.push_back(kBlack);
      EXPECT_EQ(gif.frames[0].palette, want_palette) << bits << " bits";
      EXPECT_EQ(gif.frames[0].indices, indices) << bits << " bits, " << width << " x " << height;
    }
  }
}

TEST(FrameFromRasterTest, FillingCopiesThePictureAndItsTransparentColour) {
  GifImage image;
  Raster raster = ThreeColourRaster();
  raster.SetTransparentColor(kGreen);
  raster.SetTransparentDrawing(true);
  image.AppendFrame(raster);
  GifFrame& frame = image.FrameAt(0);
  EXPECT_EQ(frame.transparent_key, kGreen);
  EXPECT_FALSE(frame.shared_item->encoded_data.has_value());

  // The frame holds its own copy: later changes to the source do not show.
  std::fill_n(raster.MutableRow(0), 4, 0);
  EXPECT_EQ(frame.frame_raster->PixelColor(0, 0), kRed);

  testing::OracleGif gif = DecodeWithGiflib(testing::SavedBytes(image));
  EXPECT_EQ(gif.frames[0].transparent_index, 1);
}

// The picture draws pixel 1, 1 black and leaves 2, 1 alone, where the magenta laid down first
// shows; with magenta as the key, undrawn parts are transparent.
TEST(FrameFromRasterTest, APictureThatCannotBeCopiedIsDrawnOverMagenta) {
  testing::HalfDrawnPicture picture;
  picture.SetTransparentDrawing(true);
  GifImage image;
  image.AppendFrame(picture);
  const GifFrame& frame = image.FrameAt(0);
  EXPECT_EQ(frame.transparent_key, kMagenta);
  EXPECT_EQ(frame.frame_raster->PixelColor(1, 1), kBlack);
  EXPECT_EQ(frame.frame_raster->PixelColor(2, 1), kMagenta);
}

TEST(FrameFromRasterTest, TheFrameKeepsItsFullColoursAfterSaving) {
  // 300 colours: the 44 rarest are written as their nearest kept colour.
  Raster raster = MakeColorRaster(556, 1, [](int x, int) {
    // Columns 0 to 511 show colours 0 to 255 twice each, and columns 512 to 555 show 256 to 299
    // once, which makes these 44 the rarest. Column 555 gives n = 299, the colour 247, 238, 85.
    int n = x < 512 ? x / 2 : x - 256;
    return MakeColor(n % 20 * 13, n / 20 * 17, (n * 7) % 251);
  });
  GifImage image;
  image.AppendFrame(raster);
  testing::OracleGif gif = DecodeWithGiflib(testing::SavedBytes(image));
  const Color rare = raster.PixelColor(555, 0);
  EXPECT_NE(gif.frames[0].palette[gif.frames[0].indices[555]], rare);
  // Saving must not write the reduced colours back into the frame.
  EXPECT_EQ(FrameBitmap(image.FrameAt(0)).PixelColor(555, 0), rare);
}

TEST(FrameFromRasterTest, GreyscaleReduction) {
  GifImage image;
  Raster raster = ThreeColourRaster();
  image.AppendFrame(raster);
  // Setting this after the append still works, because reduction waits for saving. Entry 77 is
  // grey 77, so a pixel's index is its brightness.
  image.FrameAt(0).greyscale_reduction = true;
  testing::OracleGif gif = DecodeWithGiflib(testing::SavedBytes(image));
  EXPECT_EQ(gif.frames[0].palette[77], MakeColor(77, 77, 77));
  // (77 * 200 + 150 * 10 + 29 * 10) div 256
  EXPECT_EQ(gif.frames[0].indices[0], 67);
  EXPECT_TRUE(image.FrameAt(0).greyscale_reduction);
}

// A failed encoding must leave the frame with no encoded data at all. 65536 is one past the
// largest 16-bit width, and dropping one byte leaves the pixel data short. The orphan frame is
// made without an image and given no raster.
TEST(FrameFromRasterTest, EncodingFailures) {
  struct Case {
    const char* name;
    IndexedBmp bmp;
  };
  const Case cases[] = {
      {"24 bits per pixel", IndexedBmp::Create(2, 2, 24)},
      {"wider than a GIF can say", IndexedBmp::Create(65536, 1, 8)},
      {"rows missing", IndexedBmp([] {
         Bytes bytes = IndexedBmp::Create(4, 4, 8).bytes();
         bytes.resize(bytes.size() - 1);
         return bytes;
       }())},
  };
  for (const Case& c : cases) {
    GifImage image;
    Raster raster = ThreeColourRaster();
    image.AppendFrame(raster);
    GifFrame& frame = image.FrameAt(0);
    EXPECT_EQ(ErrorOf([&] { EncodeIndexedBmp(frame, c.bmp); }), "GIF image encoding error")
        << c.name;
    EXPECT_FALSE(frame.shared_item->encoded_data.has_value()) << c.name;
  }

  GifFrame orphan(nullptr);
  EXPECT_EQ(ErrorOf([&] { EncodeFrameRaster(orphan); }), "No GIF Data to write");
}

}  // namespace
}  // namespace tilvex
