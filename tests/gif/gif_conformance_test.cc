// Every GIF of the public corpus decodes, frame by frame, to the rasters
// giflib gives for the same file: the same size, the same palette (with the
// transparent entry made unique as the reader does) and the same palette
// index in every pixel.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gif/frame_rendering.h"
#include "gif/gif_image.h"
#include "tests/gif/gif_fixture.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

// Searches subfolders too, and takes only names whose extension is exactly ".gif" in lower case.
std::vector<std::filesystem::path> CorpusGifs() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(testing::CorpusDir())) {
    if (entry.is_regular_file() && entry.path().extension() == ".gif")
      files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting makes every run visit the files in the same
  // one.
  std::sort(files.begin(), files.end());
  return files;
}

// The palette giflib's frame has, with the transparent entry's blue byte
// stepped (down to 0, then up) until no other entry has its colour.
std::vector<Color> ExpectedPalette(const ColorMapObject* map, int transparent) {
  std::vector<Color> colors;
  for (int i = 0; i < map->ColorCount; ++i) {
    const GifColorType& c = map->Colors[i];
    colors.push_back(MakeColor(c.Red, c.Green, c.Blue));
  }
  // Without a transparent index, or with one beyond the table, there is no entry to change.
  if (transparent < 0 || transparent >= map->ColorCount) return colors;
  auto has_twin = [&] {
    for (int j = 0; j < map->ColorCount; ++j) {
      if (j != transparent && colors[j] == colors[transparent]) return true;
    }
    return false;
  };
  // If the transparent blue is 1 and other entries have the same red and green with blue 1 and 0,
  // it goes 1, 0, 1, 2 and stops at 2. The walk can reach all 256 blue values, and at most 255
  // other entries can occupy them, so the loop ends.
  int step = -1;
  while (has_twin()) {
    int blue = BlueOf(colors[transparent]);
    if (blue == 0) step = 1;
    if (blue == 255) step = -1;
    colors[transparent] = MakeColor(RedOf(colors[transparent]), GreenOf(colors[transparent]),
                                    static_cast<std::uint8_t>(blue + step));
  }
  return colors;
}

TEST(GifConformanceTest, CorpusFramesMatchGiflib) {
  const std::vector<std::filesystem::path> files = CorpusGifs();
  ASSERT_FALSE(files.empty()) << "no GIF under " << testing::CorpusDir();
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);

    GifImage image;
    image.LoadFile(path.string());
    ASSERT_EQ(image.FrameCount(), gif->ImageCount);
    for (int i = 0; i < gif->ImageCount; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      const SavedImage& saved = gif->SavedImages[i];
      const int width = saved.ImageDesc.Width, height = saved.ImageDesc.Height;
      const Raster& raster = FrameBitmap(image.FrameAt(i));
      ASSERT_EQ(raster.Width(), width);
      ASSERT_EQ(raster.Height(), height);
      EXPECT_FALSE(image.FrameAt(i).damaged);

      GraphicsControlBlock control{};
      // DGifSavedExtensionToGCB leaves the block alone when the frame has no graphic control, and
      // a zeroed field would then name entry 0 as transparent.
      control.TransparentColor = NO_TRANSPARENT_COLOR;
      DGifSavedExtensionToGCB(gif, i, &control);
      // A frame's own table takes precedence over the screen's.
      const ColorMapObject* map =
          saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : gif->SColorMap;
      ASSERT_NE(map, nullptr);
      const std::vector<Color> want_palette = ExpectedPalette(map, control.TransparentColor);
      // The raster's palette may be longer than the file's table, as it is filled up to the size
      // its depth allows. A 4-colour table gives 16 entries, of which the last 12 must be grey.
      ASSERT_GE(raster.Palette().size(), want_palette.size());
      for (std::size_t k = 0; k < raster.Palette().size(); ++k) {
        const Color want = k < want_palette.size() ? want_palette[k] : MakeColor(128, 128, 128);
        ASSERT_EQ(raster.Palette()[k], want) << "palette entry " << k;
      }

      const std::vector<int> have = testing::RasterIndices(raster);
      // giflib stores one byte per pixel whatever the table size, so the raster is unpacked to
      // plain indices before the two are compared.
      const std::vector<int> want(saved.RasterBits, saved.RasterBits + width * height);
      for (std::size_t k = 0; k < want.size(); ++k) {
        // Turns the running index back into column and row: at width 10, k = 23 is pixel 3, 2.
        ASSERT_EQ(have[k], want[k]) << "pixel " << k % width << ", " << k / width;
      }
    }
    DGifCloseFile(gif, &error);
  }
}

}  // namespace
}  // namespace tilvex
